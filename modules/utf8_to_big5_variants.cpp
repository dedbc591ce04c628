/*
 * The UTF-8 to Big5 conversion call per instruction set. Every entry
 * runs the shared run converter of utf8_to_big5_run.inc, the plain C++
 * form last. An AVX-512 BW variant (the AVX2 one with 64-byte ASCII
 * copies) was slower than AVX2 on dense Chinese and is left out.
 */
#include "encodings/big5.h"
#include "modules/utf8_to_big5_family_variants.h"

namespace {
using calls = utf8_to_big5_family_calls<big5_codec, no_composition_starts, &big5_desc, nullptr,
                                        big5_direct_index, big5_direct_index_low>;
}  // namespace

/* Widest first; each entry is kept only while it beats every one after it. */
const module_call_variant utf8_to_big5_variants[] = {
#if ICV_HAVE_X86_VARIANTS
    {"avx512-vbmi2", CPU_AVX512VBMI2, calls::avx512vbmi2},
    {"avx2", CPU_AVX2_BMI2, calls::avx2},
    {"sse2", 0, calls::sse2},
#endif
    {"portable", 0, calls::portable},
};
const size_t utf8_to_big5_variant_count =
    sizeof utf8_to_big5_variants / sizeof *utf8_to_big5_variants;
