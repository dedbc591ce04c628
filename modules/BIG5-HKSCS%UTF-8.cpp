/*
 * The module root of Big5-HKSCS to UTF-8: binds Big5-HKSCS as the source
 * and UTF-8 as the target, and installs the composition table that
 * writes each of the four two-character codes as its pair.
 */
#include "encodings/big5hkscs.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/big5_family_runs.h"

namespace {

struct codecs : pair_codecs<big5hkscs_codec, utf8_codec>,
                big5_family_to_utf8_run<big5hkscs_reading_index> {
    static constexpr bool has_run_converter = true;
    static constexpr const compose_record *run_compose_table = big5hkscs_compositions;
    using big5_family_to_utf8_run<big5hkscs_reading_index>::convert_run;
};

const module_extras extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN, 1};

}  // namespace

extern "C" void *_icv_open(void) {
    return icv_open_binding(&big5hkscs_desc, &utf8_desc, &extras);
}

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    return icv_binding_iconv<codecs>(&big5hkscs_desc, &utf8_desc, st, inbuf, inbytesleft, outbuf,
                                     outbytesleft);
}
