/*
 * The module root of UTF-8 to CP950: binds UTF-8 as the source and CP950
 * as the target.
 */
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/big5_family_runs.h"

namespace {

struct codecs : pair_codecs<utf8_codec, cp950_codec>, utf8_to_big5_family_run<cp950_codec> {
    static constexpr bool has_run_converter = true;
    using utf8_to_big5_family_run<cp950_codec>::convert_run;
};

} // namespace

extern "C" void *_icv_open(void) { return icv_open_binding(&utf8_desc, &cp950_desc); }

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft) {
    return icv_binding_iconv<codecs>(&utf8_desc, &cp950_desc, st, inbuf, inbytesleft, outbuf,
                                     outbytesleft);
}
