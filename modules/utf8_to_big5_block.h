/*
 * What the UTF-8 to Big5-family run converters of every instruction set
 * share: the step records, the empty block step, and the
 * 32-byte block step of ASCII and three-byte characters mixed, written
 * once over the code lookup of the target (Big5's flat index, or a
 * variant's two-level one).
 *
 * A lookup has code_2(cp) for the code point of a two-byte sequence,
 * code_3(cp) for that of a three-byte one (any value up to 0xFFFF, 0
 * included) and code_4(cp) for one from U+10000 to U+10FFFF; each gives
 * the code, or 0 where the run must stop: no code, an overlong or
 * surrogate form, a character that may begin a composition.
 * The block step calls block_code_3(cp) instead, which may leave the
 * overlong and surrogate forms to the block when the lookup's
 * checks_forms_in_block says so.
 */
#ifndef MODULES_UTF8_TO_BIG5_BLOCK_H
#define MODULES_UTF8_TO_BIG5_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "simd/target_region.h"

#if ICV_HAVE_X86_VARIANTS
#include <immintrin.h>
#endif

namespace utf8_to_big5_block {

/* What one block step converted: bytes read and bytes written. */
struct block_step {
    unsigned in_len, out_len;
};

/* Code point of a checked three-byte sequence loaded as by
   big5_family_run::load_four. */
inline unsigned shifted_code_point(uint32_t w) {
    return (w & 0x0Fu) << 12 | (w & 0x3F00u) >> 2 | (w >> 16 & 0x3Fu);
}

/*
 * The same code point with one lookup for its first two bytes: the lead's
 * four bits and the first continuation's six, taken as they lie in the
 * loaded word (w & 0x3F0F), index their part of the code point, and the
 * third byte, read again on its own, adds its six bits. Without an
 * instruction that gathers bit fields, that is two loads and three
 * operations where the shifts take eight; the 32 KB table is computed by
 * the compiler, and a text touches 64 of its cache lines (one per
 * continuation byte).
 */
struct lead_pair_parts {
    unsigned short part[0x3F10];
    constexpr lead_pair_parts() : part{} {
        for (unsigned i = 0; i < 0x3F10; ++i)
            part[i] = static_cast<unsigned short>((i & 0x0Fu) << 12 | (i >> 8 & 0x3Fu) << 6);
    }
};
inline constexpr lead_pair_parts lead_pairs{};

inline unsigned looked_up_code_point(uint32_t w, unsigned third) {
    return lead_pairs.part[w & 0x3F0Fu] + (third & 0x3Fu);
}

#if ICV_HAVE_X86_VARIANTS
ICV_TARGET_BEGIN(ICV_TARGET_AVX512VBMI2)
/*
 * One block of 32 input bytes of ASCII and three-byte characters mixed,
 * without a branch per change between them. Every byte is classed
 * (ASCII, lead E0 to EF, continuation, other); the block converts up to
 * its first byte that is none of these or out of place, a NUL in string
 * mode, a lead whose character does not end inside the block, or a
 * character without a code. The leads' bytes are compressed to the
 * front, their code points (at most ten) looked up one by one, and the
 * codes expanded over each lead and the byte after it; a compress drops
 * the third bytes and a masked store writes exactly the result.
 * Overlong and surrogate forms are the lookup's to refuse.
 * Reads in[0, 32); writes out[0, out_len) only.
 */
template <bool StopAtNul, class Lookup>
inline block_step convert_block_32(const unsigned char *in, unsigned char *out, const Lookup &lk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0));
    const uint64_t high = _mm256_movepi8_mask(v);
    const uint64_t lead =
        _mm256_cmpeq_epi8_mask(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xF0))), e0);
    const uint64_t cont =
        _mm256_cmpeq_epi8_mask(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xC0))),
                               _mm256_set1_epi8(static_cast<char>(0x80)));
    const uint64_t expected_cont = (lead << 1 | lead << 2) & 0xFFFFFFFFu;
    uint64_t stop = (high ^ lead ^ cont) | (cont ^ expected_cont);
    if (StopAtNul)
        stop |= _mm256_testn_epi8_mask(v, v);
    unsigned n = static_cast<unsigned>(_tzcnt_u64(stop | 1ull << 32));
    /* A stop or the block's end inside a character: end in front of its lead. */
    const uint64_t cut = lead & _bzhi_u64(~0ull, n) & ~(_bzhi_u64(~0ull, n) >> 2);
    n = cut != 0 ? static_cast<unsigned>(_tzcnt_u64(cut)) : n;
    const uint32_t leads = static_cast<uint32_t>(lead & _bzhi_u64(~0ull, n));

    /* The kept leads' code points, in order, zero after them. */
    const __m128i b0 = _mm256_castsi256_si128(_mm256_maskz_compress_epi8(leads, v));
    const __m128i b1 = _mm256_castsi256_si128(_mm256_maskz_compress_epi8(leads << 1, v));
    const __m128i b2 = _mm256_castsi256_si128(_mm256_maskz_compress_epi8(leads << 2, v));
    const __m256i cp = _mm256_or_si256(
        _mm256_slli_epi16(_mm256_and_si256(_mm256_cvtepu8_epi16(b0), _mm256_set1_epi16(0x0F)), 12),
        _mm256_or_si256(_mm256_slli_epi16(
                            _mm256_and_si256(_mm256_cvtepu8_epi16(b1), _mm256_set1_epi16(0x3F)), 6),
                        _mm256_and_si256(_mm256_cvtepu8_epi16(b2), _mm256_set1_epi16(0x3F))));
    const uint64_t c0 = static_cast<uint64_t>(_mm256_extract_epi64(cp, 0));
    const uint64_t c1 = static_cast<uint64_t>(_mm256_extract_epi64(cp, 1));
    const uint64_t c2 = static_cast<uint64_t>(_mm256_extract_epi64(cp, 2));
    /* Lanes past the leads look up code point 0 harmlessly. */
    auto code = [&lk](uint64_t c, unsigned lane) -> uint64_t {
        return static_cast<uint64_t>(
                   lk.block_code_3(static_cast<unsigned>(c >> (16 * lane) & 0xFFFF)))
               << (16 * lane);
    };
    const uint64_t k0 = code(c0, 0) | code(c0, 1) | code(c0, 2) | code(c0, 3);
    const uint64_t k1 = code(c1, 0) | code(c1, 1) | code(c1, 2) | code(c1, 3);
    const uint64_t k2 = code(c2, 0) | code(c2, 1);
    const __m256i codes = _mm256_set_epi64x(0, static_cast<long long>(k2),
                                            static_cast<long long>(k1), static_cast<long long>(k0));

    /* A lead without a code ends the block in front of it. */
    const unsigned count = static_cast<unsigned>(_mm_popcnt_u32(leads));
    uint32_t no_code = _mm256_testn_epi16_mask(codes, codes);
    if constexpr (Lookup::checks_forms_in_block) {
        /* Overlong (below U+0800) and surrogate forms have no code. */
        no_code |= _mm256_cmplt_epu16_mask(cp, _mm256_set1_epi16(0x800)) |
                   _mm256_cmpeq_epi16_mask(
                       _mm256_and_si256(cp, _mm256_set1_epi16(static_cast<short>(0xF800))),
                       _mm256_set1_epi16(static_cast<short>(0xD800)));
    }
    no_code &= _bzhi_u32(~0u, count);
    if (__builtin_expect(no_code != 0, 0))
        n = static_cast<unsigned>(_tzcnt_u32(_pdep_u32(no_code & -no_code, leads)));

    /* Lead byte first. */
    const __m256i bytes =
        _mm256_shuffle_epi8(codes, _mm256_broadcastsi128_si256(_mm_setr_epi8(
                                       1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)));
    const __m256i placed = _mm256_mask_expand_epi8(v, leads | leads << 1, bytes);
    const __m256i packed = _mm256_maskz_compress_epi8(~(leads << 2), placed);
    const unsigned out_len =
        n -
        static_cast<unsigned>(_mm_popcnt_u32(leads & static_cast<uint32_t>(_bzhi_u64(~0ull, n))));
    _mm256_mask_storeu_epi8(out, static_cast<__mmask32>(_bzhi_u64(~0ull, out_len)), packed);
    return {n, out_len};
}
ICV_TARGET_END
#endif

}  // namespace utf8_to_big5_block

/* No block step: runs of one kind go to their own loops. */
#define ICV_NO_BLOCKS                                                     \
    constexpr size_t block_bytes = 0;                                     \
    template <bool StopAtNul, class Lookup>                               \
    [[maybe_unused]] inline utf8_to_big5_block::block_step convert_block( \
        const unsigned char *, unsigned char *, const Lookup &) {         \
        return {0, 0};                                                    \
    }

/* The 32-byte block step. */
#define ICV_BLOCKS_32                                                                           \
    constexpr size_t block_bytes = 32;                                                          \
    template <bool StopAtNul, class Lookup>                                                     \
    inline utf8_to_big5_block::block_step convert_block(const unsigned char *in,                \
                                                        unsigned char *out, const Lookup &lk) { \
        return utf8_to_big5_block::convert_block_32<StopAtNul>(in, out, lk);                    \
    }

#endif
