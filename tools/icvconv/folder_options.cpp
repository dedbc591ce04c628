/*
 * Records the options for folders of files and checks how they combine. apply_folder_option is
 * given one option at a time and notes it in the FolderOptions passed in; check_folder_options
 * reads the collected set beside facts about the rest of the command line, so it has to run after
 * the last option is applied. Neither prints: both hand a message back to the caller.
 */
#include "tools/icvconv/folder_options.h"

namespace icvconv {

// True means only that the name was recognised. A bad value also returns true, so the caller must
// look at `error` too, which is not cleared here.
bool apply_folder_option(std::string_view name, const std::string &value, FolderOptions &o,
                         std::string &error) {
    if (name == "in-place") {
        o.in_place = true;
    } else if (name == "force") {
        o.force = true;
    } else if (name == "preserve-time") {
        o.preserve_time = true;
    } else if (name == "recursive") {
        o.recursive = true;
    } else if (name == "backup") {
        if (value.find('/') != std::string::npos)
            error = "invalid argument '" + value + "' for '--backup' (a suffix without '/')";
        // An engaged suffix is what asks for a backup, so a bare --backup must store "~" and not
        // stay empty: a.txt is then kept as a.txt~.
        o.backup_suffix = value.empty() ? std::string("~") : value;
    } else if (name == "detect") {
        o.detect = true;
        if (value == "full")
            o.detect_full = true;
        else if (!value.empty())
            error = "invalid argument '" + value + "' for '--detect' (valid: full)";
    } else {
        return false;
    }
    return true;
}

std::string check_folder_options(const FolderOptions &o, bool has_output, bool has_files,
                                 bool standard_input, bool string_mode, bool auto_source,
                                 bool traditional) {
    if (o.in_place && o.detect)
        return "--detect converts nothing; it does not go with --in-place";
    if (o.in_place && has_output)
        return "--in-place writes each file back to itself; it does not go with -o";
    if (o.in_place && string_mode)
        return "--in-place converts streams; it does not go with --string";
    if (o.detect && has_output)
        return "--detect prints to standard output; it does not go with -o";
    if (o.in_place && (!has_files || standard_input))
        return "--in-place needs files named (not standard input)";
    // Only one option is named: --force with --preserve-time but without --in-place reports
    // --force.
    if (!o.in_place && (o.backup_suffix || o.force || o.preserve_time))
        return std::string(o.backup_suffix ? "--backup"
                           : o.force       ? "--force"
                                           : "--preserve-time") +
               " goes with --in-place";
    if (o.detect && !has_files)
        return "--detect needs files named";
    if (auto_source && (string_mode || traditional))
        return std::string("-f auto does not go with ") +
               (string_mode ? "--string" : "--to-traditional");
    return {};
}

}  // namespace icvconv
