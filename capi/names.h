// Code-set names as icv_open() takes them: aliases, case and the
// "//TRANSLIT" and "//IGNORE" suffixes.
#pragma once

#include <string>
#include <string_view>

namespace icv::capi {

struct ParsedName {
    std::string canonical;  // the name that module files carry
    int added_flags = 0;    // behaviour flags that the suffixes ask for
    bool valid = false;     // false: an unknown suffix
};

// `name` with its suffixes: "//TRANSLIT", "//IGNORE" (in any order, any
// case, comma-separated or each after its own "//"), and a bare trailing
// "//" as iconv users write it. Suffixes are accepted only when
// `allow_suffixes` (they are meaningful for the target only).
ParsedName parse_code_set_name(std::string_view name, bool allow_suffixes);

}  // namespace icv::capi
