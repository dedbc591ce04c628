/*
 * Copying the ASCII run at the start of a buffer, per instruction set.
 *
 * ascii_prefix_<isa><StopAtNul>(in, out, n) copies the longest prefix of
 * in[0, n) whose bytes are below 0x80 (and not 0 when StopAtNul) to out
 * and returns its length k. It reads nothing outside in[0, n) and writes
 * nothing outside out[0, k): the caller's output beyond its cursor is
 * never touched, not even with the bytes that will land there later.
 *
 * The wide kernels carry their own target and may be called from a
 * region (simd/target_region.h) of the same or a wider target.
 */
#ifndef SIMD_ASCII_PREFIX_H
#define SIMD_ASCII_PREFIX_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "simd/target_region.h"

#if ICV_HAVE_X86_VARIANTS
#include <immintrin.h>
#endif

namespace simd {

/* Copies k < 16 bytes with at most two overlapping stores of one width. */
inline void copy_below_16(unsigned char *out, const unsigned char *in, size_t k) {
    if (k >= 8) {
        uint64_t a, b;
        memcpy(&a, in, 8);
        memcpy(&b, in + k - 8, 8);
        memcpy(out, &a, 8);
        memcpy(out + k - 8, &b, 8);
    } else if (k >= 4) {
        uint32_t a, b;
        memcpy(&a, in, 4);
        memcpy(&b, in + k - 4, 4);
        memcpy(out, &a, 4);
        memcpy(out + k - 4, &b, 4);
    } else if (k >= 2) {
        uint16_t a, b;
        memcpy(&a, in, 2);
        memcpy(&b, in + k - 2, 2);
        memcpy(out, &a, 2);
        memcpy(out + k - 2, &b, 2);
    } else if (k == 1) {
        out[0] = in[0];
    }
}

/* Eight bytes at a time in a general-purpose register. */
template <bool StopAtNul>
inline size_t ascii_prefix_portable(const unsigned char *in, unsigned char *out, size_t n) {
    constexpr uint64_t high = 0x8080808080808080ull, ones = 0x0101010101010101ull;
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t w;
        memcpy(&w, in + i, 8);
        uint64_t stop = w & high;
        /* Marks the first zero byte exactly: a borrow starts only at one. */
        if (StopAtNul)
            stop |= (w - ones) & ~w & high;
        if (stop != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const size_t k = static_cast<size_t>(__builtin_ctzll(stop)) / 8;
            copy_below_16(out + i, in + i, k);
            return i + k;
#else
            break;
#endif
        }
        memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) {
        const unsigned char b = in[i];
        if (b >= 0x80 || (StopAtNul && b == 0))
            break;
        out[i] = b;
    }
    return i;
}

#if ICV_HAVE_X86_VARIANTS

/* Stop mask of one 16-byte block: bit j set where byte j ends the run. */
template <bool StopAtNul>
inline unsigned ascii_stops_16(__m128i v) {
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (StopAtNul)
        m |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    return m;
}

/* One 16-byte block at in: the run's length if it ends inside, copied;
   16 if it does not, nothing copied. */
template <bool StopAtNul>
inline size_t ascii_block_16(const unsigned char *in, unsigned char *out, __m128i &a) {
    a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const unsigned m = ascii_stops_16<StopAtNul>(a);
    if (m == 0)
        return 16;
    const size_t k = static_cast<size_t>(__builtin_ctz(m));
    copy_below_16(out, in, k);
    return k;
}

/* SSE2, the x86-64 baseline: one 16-byte block first, where the short
   runs between Chinese words end, then two per round. */
template <bool StopAtNul>
inline size_t ascii_prefix_sse2(const unsigned char *in, unsigned char *out, size_t n) {
    size_t i = 0;
    if (n >= 16) {
        __m128i a;
        const size_t k = ascii_block_16<StopAtNul>(in, out, a);
        if (k != 16)
            return k;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), a);
        i = 16;
    }
    for (; n - i >= 32; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16));
        const unsigned m = ascii_stops_16<StopAtNul>(a) | (ascii_stops_16<StopAtNul>(b) << 16);
        if (m != 0) {
            const size_t k = static_cast<size_t>(__builtin_ctz(m));
            if (k >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), a);
            copy_below_16(out + i + (k & 16), in + i + (k & 16), k & 15);
            return i + k;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 16), b);
    }
    if (n - i >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const unsigned m = ascii_stops_16<StopAtNul>(a);
        if (m != 0) {
            const size_t k = static_cast<size_t>(__builtin_ctz(m));
            copy_below_16(out + i, in + i, k);
            return i + k;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), a);
        i += 16;
    }
    return i + ascii_prefix_portable<StopAtNul>(in + i, out + i, n - i);
}

/* AVX2: 32-byte blocks, the rest as SSE2. */
template <bool StopAtNul>
__attribute__((target(ICV_TARGET_AVX2))) inline size_t ascii_prefix_avx2(const unsigned char *in,
                                                                         unsigned char *out,
                                                                         size_t n) {
    size_t i = 0;
    for (; n - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (StopAtNul)
            m |= static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
        if (m != 0) {
            const size_t k = static_cast<size_t>(_tzcnt_u32(m));
            if (k >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm256_castsi256_si128(v));
            copy_below_16(out + i + (k & 16), in + i + (k & 16), k & 15);
            return i + k;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), v);
    }
    return i + ascii_prefix_sse2<StopAtNul>(in + i, out + i, n - i);
}

/* AVX-512BW: 64-byte blocks; masked loads and stores make the run's end
   and the buffer's end exact without a byte loop. */
template <bool StopAtNul>
__attribute__((target(ICV_TARGET_AVX512))) inline size_t ascii_prefix_avx512bw(
    const unsigned char *in, unsigned char *out, size_t n) {
    size_t i = 0;
    for (;;) {
        const size_t left = n - i;
        const __mmask64 valid = left >= 64 ? ~0ull : _bzhi_u64(~0ull, static_cast<unsigned>(left));
        const __m512i v = _mm512_maskz_loadu_epi8(valid, in + i);
        __mmask64 stop = _mm512_movepi8_mask(v);
        if (StopAtNul)
            stop |= _mm512_testn_epi8_mask(v, v) & valid;
        stop |= ~valid;
        if (stop != 0) {
            const unsigned k = static_cast<unsigned>(_tzcnt_u64(stop));
            _mm512_mask_storeu_epi8(out + i, _bzhi_u64(~0ull, k), v);
            return i + k;
        }
        _mm512_storeu_si512(out + i, v);
        i += 64;
    }
}

#endif

/* The widest kernel of the build's baseline instruction set (SSE2 on
   x86-64), for a run converter that picks no variant at load time. */
template <bool StopAtNul>
inline size_t ascii_prefix_baseline(const unsigned char *in, unsigned char *out, size_t n) {
#if ICV_HAVE_X86_VARIANTS
    return ascii_prefix_sse2<StopAtNul>(in, out, n);
#else
    return ascii_prefix_portable<StopAtNul>(in, out, n);
#endif
}

}  // namespace simd

#endif
