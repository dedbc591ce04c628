// The code sets that the adapter offers to the C library's iconv, each
// converted to and from Unicode by one of our modules. A row whose module is
// not installed makes iconv_open fail with EINVAL, as for any unknown pair.
#pragma once

namespace icv::gconv {

// The other side of every row, both ways: the C library's own name of its
// UCS-4. Only steps from there on get the C library's //TRANSLIT, and its
// cache of gconv-modules (iconvconfig) finds the way to and from a code set
// only when the code set is registered as its own are, both ways through it.
inline constexpr const char *internal_name = "INTERNAL";

struct CodeSetRow {
    const char *gconv_name;   // as the C library spells it, with its "//"
    const char *module_name;  // the code set in our module file names
};

// One row per code set of the registry (cmake/code_sets.cmake) that has a
// module to or from UTF-8, written at configure time.
inline constexpr CodeSetRow code_set_rows[] = {
#include "gconv/adapter_code_sets.inc"
};

}  // namespace icv::gconv
