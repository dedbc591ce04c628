// Command line of icvconv and the module flag word it asks for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/icvconv/folder_options.h"

namespace icvconv {

enum class IllegalPolicy { stop, skip, replace, hex };
enum class UnmappedPolicy { replace, skip, hex, translit, error };
enum class ProgressMode { never, on_terminal, always };

struct Options {
    std::string from = "UTF-8";
    std::string to = "BIG5";                // without its //SUFFIXES
    std::string output;                     // empty: standard output
    std::vector<std::string> inputs;        // empty: standard input; "-" is standard input
    std::optional<std::string> module_dir;  // -M; otherwise the default directories
    bool omit_invalid = false;              // -c
    bool ignore_suffix = false;             // -t NAME//IGNORE: as -c
    bool translit_suffix = false;           // -t NAME//TRANSLIT
    std::optional<IllegalPolicy> illegal;
    std::optional<UnmappedPolicy> unmapped;
    bool restore_illegal_hex = false;
    bool restore_unmapped_hex = false;
    bool string_mode = false;
    bool skip_nul = false;
    bool silent = false;
    bool stats = false;
    bool list = false;
    bool help = false;
    bool version = false;
    bool usage = false;
    ProgressMode progress = ProgressMode::never;
    std::optional<std::string> to_traditional;  // --to-traditional: tw, hk or plain
    std::size_t block_size = 64 * 1024;
    std::size_t output_size = 64 * 1024;
    FolderOptions folders;  // --in-place, --detect, -r

    IllegalPolicy illegal_policy() const;  // explicit option, else -c or //IGNORE, else stop
    UnmappedPolicy unmapped_policy()
        const;          // explicit option, else //TRANSLIT, else -c or //IGNORE, else replace
    int flags() const;  // the flag word for _icv_open_attr / _icv_iconvstr
};

struct ParseResult {
    Options options;
    std::string error;  // non-empty: a usage error, to be shown after "icvconv: "
};

ParseResult parse_options(int argc, char **argv);
ParseResult parse_options(const std::vector<std::string> &args);  // args without the program name

const char *help_text();
const char *usage_text();  // the short synopsis of --usage

}  // namespace icvconv
