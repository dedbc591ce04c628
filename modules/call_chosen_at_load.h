/*
 * The conversion call of a module root whose pair has instruction-set
 * variants: the first of its priority list that runs here, chosen once
 * when the module is loaded and bound read-only (an ifunc), with no
 * mutable data. Elsewhere the choice is made per call; cpu_features() is
 * then 0.
 *
 *   ICV_MODULE_ICONV_CHOSEN_AT_LOAD(utf8_to_big5_variants, utf8_to_big5_variant_count)
 */
#ifndef MODULES_CALL_CHOSEN_AT_LOAD_H
#define MODULES_CALL_CHOSEN_AT_LOAD_H

#include "generic_iconv/module_binding.h"
#include "modules/module_call_variant.h"
#include "simd/cpu_features.h"

#if defined(__x86_64__) && defined(__ELF__)
#define ICV_MODULE_ICONV_CHOSEN_AT_LOAD(variants, count)                                \
    extern "C" ICV_NOT_INSTRUMENTED module_call icv_module_iconv_resolver(void) {       \
        return chosen_variant(variants, count, cpu_features())->call;                   \
    }                                                                                   \
    size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, \
                            char **outbuf, size_t *outbytesleft)                        \
        __attribute__((ifunc("icv_module_iconv_resolver")));
#else
#define ICV_MODULE_ICONV_CHOSEN_AT_LOAD(variants, count)                                \
    size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, \
                            char **outbuf, size_t *outbytesleft) {                      \
        return chosen_variant(variants, count, cpu_features())                          \
            ->call(st, inbuf, inbytesleft, outbuf, outbytesleft);                       \
    }
#endif

#endif
