/*
 * The UTF-8 to Big5 conversion call per instruction set: the engine's
 * loop compiled for the pair, each with a run converter instantiated in
 * its instruction set's target region. The widest converts 32-byte
 * blocks of ASCII and three-byte characters mixed; the others change
 * between an ASCII loop and a three-byte loop at every change of kind.
 */
#include <stddef.h>
#include <stdint.h>

#include "encodings/big5.h"
#include "encodings/big5_direct_index.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_root.h"
#include "modules/unmapped_in_run.h"
#include "modules/utf8_to_big5_block.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/ascii_prefix.h"
#include "simd/cpu_features.h"
#include "simd/target_region.h"

namespace {

using utf8_to_big5_block::shifted_code_point;

/* Big5's codes: the flat direct index, 0 below U+0800 and for surrogates. */
struct big5_lookup {
    static unsigned code_2(unsigned cp) { return big5_direct_code_2(cp); }
    static unsigned code_3(unsigned cp) { return big5_direct_code_3(cp); }
    static constexpr bool checks_forms_in_block = false;
    static unsigned block_code_3(unsigned cp) { return big5_direct_code_3(cp); }
    static constexpr bool may_compose(unsigned) { return false; }
};

/* The loop for one variant, whose namespace holds convert_run. */
#define ICV_UTF8_BIG5_CALL(ns)                                                                \
    struct ns##_codecs : pair_codecs<utf8_codec, big5_codec> {                                \
        static constexpr bool has_run_converter = true;                                       \
        static void convert_run(generic_iconv_state *st, char **in, size_t *il, char **out,   \
                                size_t *ol) {                                                 \
            ns::convert_run<big5_lookup>(st, in, il, out, ol);                                             \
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
ICV_NO_GROUPS
ICV_NO_BLOCKS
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
ICV_NO_GROUPS
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
}  // namespace sse2
ICV_UTF8_BIG5_CALL(sse2)

ICV_TARGET_BEGIN(ICV_TARGET_AVX2)
/*
 * Eight three-byte characters at once: two 16-byte loads (in[0, 28)),
 * each lane checked for four sequences with leads E1 to EF, decoded to
 * four code points, looked up with one gather, swapped to Big5 byte
 * order and stored as 16 bytes. Leads from E1 on give code points from
 * U+1000 on, so the gather may read the entry before each one and keep
 * the upper half. Any other byte or a missing code: false.
 */
inline bool convert_group_avx2(const unsigned char *in, unsigned char *out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    const __m256i lo = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        '\xE1', '\x80', '\x80', '\xE1', '\x80', '\x80', '\xE1', '\x80', '\x80', '\xE1', '\x80',
        '\x80', 0, 0, 0, 0));
    const __m256i hi = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        '\xEF', '\xBF', '\xBF', '\xEF', '\xBF', '\xBF', '\xEF', '\xBF', '\xBF', '\xEF', '\xBF',
        '\xBF', '\xFF', '\xFF', '\xFF', '\xFF'));
    const __m256i in_range = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, lo), v),
                                              _mm256_cmpeq_epi8(_mm256_min_epu8(v, hi), v));
    if (_mm256_movemask_epi8(in_range) != -1) return false;
    /* Each sequence into a 32-bit lane: third byte low, lead byte third. */
    const __m256i spread = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
    const __m256i d = _mm256_shuffle_epi8(v, spread);
    const __m256i cp = _mm256_or_si256(
        _mm256_and_si256(d, _mm256_set1_epi32(0x3F)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(d, 2), _mm256_set1_epi32(0xFC0)),
                        _mm256_and_si256(_mm256_srli_epi32(d, 4), _mm256_set1_epi32(0xF000))));
    const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int *>(big5_direct_index),
                                                 _mm256_sub_epi32(cp, _mm256_set1_epi32(1)), 2);
    const __m256i codes = _mm256_srli_epi32(pairs, 16);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(codes, _mm256_setzero_si256())) != 0) return false;
    const __m256i swapped = _mm256_shuffle_epi8(
        codes, _mm256_broadcastsi128_si256(
                   _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1)));
    const __m256i packed = _mm256_permute4x64_epi64(swapped, 0x08); /* qwords 0 and 2 */
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    return true;
}

ICV_TARGET_END




namespace avx2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx2<StopAtNul>(in, out, n);
}
/* pext gathers the payload bits once the bytes stand in reading order. */
inline unsigned three_byte_code_point(uint32_t w) { return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u); }
constexpr size_t group_chars = 8, group_read = 28;
inline bool convert_group(const unsigned char *in, unsigned char *out) {
    return convert_group_avx2(in, out);
}
ICV_NO_BLOCKS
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
constexpr size_t group_chars = 8, group_read = 28;
inline bool convert_group(const unsigned char *in, unsigned char *out) {
    return convert_group_avx2(in, out);
}
ICV_NO_BLOCKS
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx512bw
ICV_UTF8_BIG5_CALL(avx512bw)

namespace avx512vbmi2 {
ICV_TARGET_BEGIN(ICV_TARGET_AVX512VBMI2)
template <bool StopAtNul>
inline size_t ascii_prefix(const unsigned char *in, unsigned char *out, size_t n) {
    return simd::ascii_prefix_avx512bw<StopAtNul>(in, out, n);
}
inline unsigned three_byte_code_point(uint32_t w) { return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u); }
ICV_BLOCKS_32
#include "modules/utf8_to_big5_run.inc"
ICV_TARGET_END
}  // namespace avx512vbmi2
ICV_UTF8_BIG5_CALL(avx512vbmi2)
#endif

}  // namespace

/* Widest first; each entry is kept only while it beats every one after it. */
const module_call_variant utf8_to_big5_variants[] = {
#if ICV_HAVE_X86_VARIANTS
    {"avx512-vbmi2", CPU_AVX512VBMI2, avx512vbmi2_call},
    {"avx512bw", CPU_AVX512BW, avx512bw_call},
    {"avx2", CPU_AVX2_BMI2, avx2_call},
    {"sse2", 0, sse2_call},
#endif
    {"portable", 0, portable_call},
};
const size_t utf8_to_big5_variant_count = sizeof utf8_to_big5_variants / sizeof *utf8_to_big5_variants;
