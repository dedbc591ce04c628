// The options for converting folders of files: --in-place and what goes
// with it, --detect, -f auto and -r.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace icvconv {

struct FolderOptions {
    bool in_place = false;                     // -i, --in-place
    bool force = false;                        // --force: hard-linked files too
    std::optional<std::string> backup_suffix;  // --backup[=SUFFIX]
    bool preserve_time = false;                // --preserve-time
    bool detect = false;                       // --detect[=full]
    bool detect_full = false;                  // read whole files, not only their start
    bool recursive = false;                    // -r, --recursive
};

// The name -f takes for "whatever the file is in".
inline constexpr std::string_view auto_code_set = "auto";

// Applies the long option `name` if it is one of these; `error` is set for
// a bad value. False for another option.
bool apply_folder_option(std::string_view name, const std::string &value, FolderOptions &o,
                         std::string &error);

// What these options conflict with, or "".
std::string check_folder_options(const FolderOptions &o, bool has_output, bool has_files,
                                 bool standard_input, bool string_mode, bool auto_source,
                                 bool traditional);

}  // namespace icvconv

#define ICVCONV_FOLDER_HELP                                                           \
    "  -i, --in-place            replace each FILE by its conversion, once it is\n"   \
    "                            whole and on disk; a file that fails is left as\n"   \
    "                            it was and the others go on\n"                       \
    "      --backup[=SUFFIX]     with -i: keep each original as FILE~ (or\n"          \
    "                            FILE+SUFFIX)\n"                                      \
    "      --preserve-time       with -i: keep each file's modification time\n"       \
    "      --force               with -i: replace hard-linked files too\n"            \
    "  -r, --recursive           convert the regular files under each directory,\n"   \
    "                            skipping those that look binary\n"                   \
    "      --detect[=full]       tell each FILE's code set and why, from its first\n" \
    "                            256 KiB (or all of it); convert nothing\n"           \
    "  -f auto                   convert each file from the code set detected\n"

#define ICVCONV_FOLDER_USAGE                                                             \
    "               [-i] [--in-place] [--backup[=SUFFIX]] [--preserve-time] [--force]\n" \
    "               [-r] [--recursive] [--detect[=full]] [-f auto]\n"
