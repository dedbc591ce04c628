// The code sets that the adapter offers to the C library's iconv, each
// converted to and from Unicode by one of our modules. A row whose module is
// not installed makes iconv_open fail with EINVAL, as for any unknown pair.
#pragma once

namespace icv::gconv {

// The other side of every row: the C library's own name of UTF-8, which
// our code sets are converted to, and of its UCS-4, which they are
// converted from. Only steps from UCS-4 get the C library's //TRANSLIT.
inline constexpr const char *utf8_name = "ISO-10646/UTF8/";
inline constexpr const char *internal_name = "INTERNAL";

struct CodeSetRow {
    const char *gconv_name;  // as the C library spells it, with its "//"
    const char *module_name; // the code set in our module file names
};

// One row per code set of the registry (cmake/code_sets.cmake) that has a
// module to or from UTF-8, written at configure time.
inline constexpr CodeSetRow code_set_rows[] = {
#include "gconv/adapter_code_sets.inc"
};

}  // namespace icv::gconv
