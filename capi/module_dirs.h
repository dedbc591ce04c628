// Where libicv looks for conversion modules.
#pragma once

#include <string>
#include <vector>

namespace icv::capi {

// The directories of ICV_MODULE_PATH (unless the program runs set-user-ID),
// then the module directory beside this library (found from the library's
// own file, so that an installed tree works wherever it was put and
// whatever program loads it), then the configured install directory and,
// when laid out differently, the build tree's.
std::vector<std::string> module_dirs();

// The value of ICV_MODULE_PATH as module_dirs() reads it, or null.
const char *module_path_variable();

}  // namespace icv::capi
