/*
 * The module root of Big5 to UTF-8: binds Big5 as the source and UTF-8 as
 * the target. Only module roots name encodings.
 */
#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/big5_family_runs.h"

namespace {

struct codecs : pair_codecs<big5_codec, utf8_codec>, big5_family_to_utf8_run<big5_reading_index> {
    static constexpr bool has_run_converter = true;
    using big5_family_to_utf8_run<big5_reading_index>::convert_run;
};

}  // namespace

extern "C" void *_icv_open(void) {
    return icv_open_binding(&big5_desc, &utf8_desc);
}

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    return icv_binding_iconv<codecs>(&big5_desc, &utf8_desc, st, inbuf, inbytesleft, outbuf,
                                     outbytesleft);
}
