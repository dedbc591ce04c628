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

inline constexpr CodeSetRow code_set_rows[] = {
    {"ICV-BIG5//", "BIG5"},
    {"ICV-CP950//", "CP950"},
    {"ICV-BIG5-HKSCS//", "BIG5-HKSCS"},
};

}  // namespace icv::gconv
