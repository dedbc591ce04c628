// The modules that icv_open found, by the names it was given, so that an
// open after the first costs a lookup and the module's own open.
#pragma once

#include <string_view>

#include "host/module.h"

namespace icv::capi {

struct OpenTarget {
    const Module *module = nullptr;  // null: not known yet
    int added_flags = 0;             // what the suffixes of the target name ask for
};

// The module found earlier for these names under this module path, or an
// empty target. Safe to call from several threads at once.
OpenTarget find_opened(std::string_view module_path, std::string_view tocode,
                       std::string_view fromcode);

// Remembers a module found for these names (up to a fixed number of
// spellings; the rest are looked up each time).
void remember_opened(std::string_view module_path, std::string_view tocode,
                     std::string_view fromcode, OpenTarget target);

}  // namespace icv::capi
