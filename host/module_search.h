// Where conversion modules are looked for, and which ones are there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/module.h"

namespace icv {

// The directories searched when the caller names none, in order:
// the module directory beside the running program (../lib/iconv from its
// bin directory, in the build tree and in an installed tree alike), then
// the directory the project installs modules to, then the build tree's.
std::vector<std::string> default_module_dirs();

// Loads FROM%TO.so from the first directory that has it, FROM and TO
// taken by their canonical names (canonical_code_set_name), so that "utf8"
// and "big-5" find UTF-8%BIG5.so. If none has it, the error says which
// directories were searched.
LoadResult find_module(const std::vector<std::string> &dirs, std::string_view from,
                       std::string_view to);

struct ModuleListing {
    std::string from;
    std::string to;
    std::string path;
};

// Every FROM%TO.so in the directories, sorted by name; a name found in an
// earlier directory hides the same name in a later one, as in find_module.
std::vector<ModuleListing> list_modules(const std::vector<std::string> &dirs);

}  // namespace icv
