/*
 * The module root of UTF-8 to Big5: binds UTF-8 as the source and Big5 as
 * the target. Only module roots name encodings.
 */
#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_run.h"

namespace {

struct codecs : pair_codecs<utf8_codec, big5_codec>, utf8_to_big5_run {
    static constexpr bool has_run_converter = true;
    using utf8_to_big5_run::convert_run;
};

} // namespace

extern "C" void *_icv_open(void) { return icv_open_binding(&utf8_desc, &big5_desc); }

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft) {
    return icv_binding_iconv<codecs>(&utf8_desc, &big5_desc, st, inbuf, inbytesleft, outbuf,
                                     outbytesleft);
}
