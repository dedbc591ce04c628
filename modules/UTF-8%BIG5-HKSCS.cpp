/*
 * The module root of UTF-8 to Big5-HKSCS: binds UTF-8 as the source and
 * Big5-HKSCS as the target, and installs the composition table that
 * writes the four two-character pairs as their single codes.
 */
#include "encodings/big5hkscs.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/big5_family_runs.h"

namespace {

/* The first characters of the pairs: the cycle decides what follows. */
struct pair_starts {
    static constexpr bool starts(unsigned ucs4) { return ucs4 == 0x00CA || ucs4 == 0x00EA; }
};

struct codecs : pair_codecs<utf8_codec, big5hkscs_codec>,
                utf8_to_big5_family_run<big5hkscs_codec, pair_starts> {
    static constexpr bool has_run_converter = true;
    static constexpr const compose_record *run_compose_table = big5hkscs_compositions;
    using utf8_to_big5_family_run<big5hkscs_codec, pair_starts>::convert_run;
};

const module_extras extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN, 0};

} // namespace

extern "C" void *_icv_open(void) {
    return icv_open_binding(&utf8_desc, &big5hkscs_desc, &extras);
}

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft) {
    return icv_binding_iconv<codecs>(&utf8_desc, &big5hkscs_desc, st, inbuf, inbytesleft, outbuf,
                                     outbytesleft);
}
