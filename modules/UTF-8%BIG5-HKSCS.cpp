/*
 * The module root of UTF-8 to Big5-HKSCS: binds UTF-8 as the source and
 * Big5-HKSCS as the target, and installs the composition table that
 * writes the four two-character pairs as their single codes.
 */
#include "encodings/big5hkscs.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_family_variants.h"
#include "simd/cpu_features.h"

namespace {
const module_extras extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN, 0};
} // namespace

extern "C" void *_icv_open(void) {
    return icv_open_binding(&utf8_desc, &big5hkscs_desc, &extras);
}

#if defined(__x86_64__) && defined(__ELF__)
/* The conversion call of the widest instruction set that the processor
   supports, chosen once when the module is loaded and bound read-only. */
extern "C" ICV_NOT_INSTRUMENTED module_call icv_module_iconv_resolver(void) {
    return utf8_to_big5hkscs_best_call(cpu_features());
}

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft)
    __attribute__((ifunc("icv_module_iconv_resolver")));
#else
size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                        char **outbuf, size_t *outbytesleft) {
    return utf8_to_big5hkscs_best_call(cpu_features())(st, inbuf, inbytesleft, outbuf,
                                                       outbytesleft);
}
#endif
