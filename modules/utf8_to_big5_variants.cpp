/*
 * The UTF-8 to Big5 conversion call per instruction set: the engine's
 * loop compiled for the pair, each with a run converter instantiated in
 * its instruction set's target region.
 */
#include <stddef.h>
#include <stdint.h>

#include "encodings/big5.h"
#include "encodings/big5_direct_index.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_root.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/ascii_prefix.h"
#include "simd/cpu_features.h"
#include "simd/target_region.h"

namespace {

/* Code point of a checked three-byte sequence loaded as by load_four. */
inline unsigned shifted_code_point(uint32_t w) {
    return (w & 0x0Fu) << 12 | (w & 0x3F00u) >> 2 | (w >> 16 & 0x3Fu);
}

/* The loop for one variant, whose namespace holds convert_run. */
#define ICV_UTF8_BIG5_CALL(ns)                                                                \
    struct ns##_codecs : pair_codecs<utf8_codec, big5_codec> {                                \
        static constexpr bool has_run_converter = true;                                       \
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,   \
                                size_t *ol) {                                                 \
            ns::convert_run(st, in, il, out, ol);                                             \
        }                                                                                     \
    };                                                                                        \
    size_t ns##_call(generic_iconv_state *st, char **in, size_t *il, char **out, size_t *ol) { \
        return icv_binding_iconv<ns##_codecs>(&utf8_desc, &big5_desc, st, in, il, out, ol);   \
    }

namespace portable {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_portable<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) { return shifted_code_point(w); }
#include "modules/utf8_to_big5_run.inc"
}  // namespace portable
ICV_UTF8_BIG5_CALL(portable)

#if ICV_HAVE_X86_VARIANTS
namespace sse2 {
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_sse2<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) { return shifted_code_point(w); }
#include "modules/utf8_to_big5_run.inc"
}  // namespace sse2
ICV_UTF8_BIG5_CALL(sse2)

namespace avx2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx2<StopAtNul>(in, out, n);
}
/* pext gathers the payload bits once the bytes stand in reading order. */
inline unsigned three_byte_code_point(uint32_t w) { return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u); }
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx2
ICV_UTF8_BIG5_CALL(avx2)

namespace avx512bw {
ICV_TARGET_BEGIN(ICV_TARGET_AVX512)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx512bw<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) { return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u); }
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx512bw
ICV_UTF8_BIG5_CALL(avx512bw)
#endif

}  // namespace

const module_call_variant utf8_to_big5_variants[] = {
    {"portable", 0, portable_call},
#if ICV_HAVE_X86_VARIANTS
    {"sse2", 0, sse2_call},
    {"avx2", CPU_AVX2_BMI2, avx2_call},
    {"avx512bw", CPU_AVX512BW, avx512bw_call},
#endif
};
const size_t utf8_to_big5_variant_count = sizeof utf8_to_big5_variants / sizeof *utf8_to_big5_variants;

ICV_NOT_INSTRUMENTED module_call utf8_to_big5_best_call(unsigned cpu) {
    (void)cpu;
#if ICV_HAVE_X86_VARIANTS
    if (cpu & CPU_AVX512BW) return avx512bw_call;
    if (cpu & CPU_AVX2_BMI2) return avx2_call;
    return sse2_call;
#else
    return portable_call;
#endif
}
