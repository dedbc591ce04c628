/*
 * Run converters between UTF-8 and a member of the Big5 family: they
 * convert, without the per-character cycle, the characters that need
 * nothing but their plain conversion, reading the member's direct index
 * instead of searching its tables, and stop in front of anything else.
 */
#ifndef MODULES_BIG5_FAMILY_RUNS_H
#define MODULES_BIG5_FAMILY_RUNS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/big5_family.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/illegal_in_run.h"
#include "modules/unmapped_in_run.h"
#include "modules/utf8_char_in_run.h"
#include "simd/ascii_prefix.h"

/* A member whose characters all convert on their own. */
struct no_composition_starts {
    static constexpr bool starts(unsigned) { return false; }
};

namespace big5_family_run {

/* The four bytes at p, the first in the low byte, in one load: clang
   does not join four byte loads into one. */
inline uint32_t load_four(const unsigned char *p) {
    uint32_t w;
    memcpy(&w, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

inline void commit(char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft,
                   const unsigned char *in, unsigned char *out) {
    *inbytesleft -= static_cast<size_t>(in - reinterpret_cast<const unsigned char *>(*inbuf));
    *outbytesleft -= static_cast<size_t>(out - reinterpret_cast<unsigned char *>(*outbuf));
    *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
    *outbuf = reinterpret_cast<char *>(out);
}

/* Copies the ASCII run at in (up to a NUL when stop_at_nul) in blocks of
   the baseline instruction set; returns its length. */
inline size_t copy_ascii(const unsigned char *in, unsigned char *out, const unsigned char *in_end,
                         const unsigned char *out_end, bool stop_at_nul) {
    const size_t in_left = static_cast<size_t>(in_end - in);
    const size_t room = static_cast<size_t>(out_end - out);
    const size_t n = in_left < room ? in_left : room;
    return stop_at_nul ? simd::ascii_prefix_baseline<true>(in, out, n)
                       : simd::ascii_prefix_baseline<false>(in, out, n);
}

/* Copies the ASCII at in, a lone byte between characters by itself;
   false in front of a NUL in string mode. in and out are in front of
   an ASCII byte and the room. */
inline bool take_ascii(const unsigned char *&in, unsigned char *&out, const unsigned char *in_end,
                       const unsigned char *out_end, bool stop_at_nul) {
    if (in_end - in < 2 || in[1] >= 0x80) {
        if (in[0] == 0 && stop_at_nul)
            return false;
        *out++ = *in++;
        return true;
    }
    const size_t k = copy_ascii(in, out, in_end, out_end, stop_at_nul);
    in += k;
    out += k;
    return k != 0;
}

}  // namespace big5_family_run

/*
 * UTF-8 to the member of Codec: ASCII, and well-formed two-, three- and
 * four-byte characters (as utf8_char_in_run.h reads them) that have a
 * code; one without a code as the flags say, where they need no cycle; a
 * byte that begins no character dropped under ILLEGAL_SKIP. Stops in
 * front of another illegal or cut-off sequence, an unmapped one the cycle
 * must take, a NUL in string mode, a character that may begin a
 * composition (Compositions::starts), or one whose output does not fit.
 */
template <class Codec, class Compositions, const unsigned short *Flat,
          const unsigned short *FlatLow>
struct utf8_to_big5_family_run {
    /*
     * Three-byte characters that surely fit, each read with one load of
     * four bytes (the byte after the character exists); false when the
     * first one is not such a character.
     */
    static bool three_byte_run(const unsigned char *&in, const unsigned char *in_end,
                               unsigned char *&out, const unsigned char *out_end) {
        const unsigned char *const start = in;
        const size_t readable = (static_cast<size_t>(in_end - in) - 1) / 3;
        const size_t room = static_cast<size_t>(out_end - out) / 2;
        for (size_t safe = readable < room ? readable : room; safe != 0; --safe) {
            const uint32_t w = big5_family_run::load_four(in);
            if ((w & 0x00C0C0F0u) != 0x008080E0u)
                break; /* 1110xxxx 10xxxxxx 10xxxxxx */
            const unsigned cp = (w & 0x0Fu) << 12 | (w & 0x3F00u) >> 2 | (w >> 16 & 0x3Fu);
            if (Compositions::starts(cp))
                break;                      /* a pair's first */
            const unsigned code = Flat[cp]; /* 0 for an overlong form or a surrogate */
            if (code == 0)
                break;
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code);
            in += 3;
            out += 2;
        }
        return in != start;
    }

    static void convert_run(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft) {
        /* A copy: stores through the byte pointers could otherwise alias
           the index's fields and force a reload on every character. */
        const big5_family_index index = Codec::index();
        const unsigned char *in = reinterpret_cast<const unsigned char *>(*inbuf);
        unsigned char *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const in_end = in + *inbytesleft;
        const unsigned char *const out_end = out + *outbytesleft;
        const bool stop_at_nul = st->via_iconvstr != 0;
        unmapped_in_run unmapped(st);
        const illegal_in_run illegal(st);

        while (in < in_end && out < out_end) {
            const unsigned b0 = in[0];
            if (b0 < 0x80) {
                if (!big5_family_run::take_ascii(in, out, in_end, out_end, stop_at_nul))
                    break;
                continue;
            }
            if ((b0 & 0xF0) == 0xE0 && three_byte_run(in, in_end, out, out_end))
                continue;
            const utf8_char_in_run c = read_utf8_char_in_run(in, static_cast<size_t>(in_end - in));
            if (c.len == 0) {
                if (!illegal.drops(b0))
                    break;
                ++in;
                continue;
            }
            const unsigned ucs4 = c.cp;
            const size_t len = c.len;
            if (Compositions::starts(ucs4))
                break;
            const unsigned code = ucs4 < 0x800     ? FlatLow[ucs4]
                                  : ucs4 < 0x10000 ? Flat[ucs4]
                                                   : big5_family_index_code(index, ucs4);
            if (code == 0) {
                if (!unmapped.take(in, len, out, out_end))
                    break;
                continue;
            }
            if (out_end - out < 2)
                break;
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code);
            out += 2;
            in += len;
        }
        unmapped.commit(st);
        big5_family_run::commit(inbuf, inbytesleft, outbuf, outbytesleft, in, out);
    }
};

/*
 * A member to UTF-8 through its readers' index Reading: ASCII, and
 * double-byte codes that read as one character. Stops in front of an
 * illegal or cut-off code, one without a reading, one that stands for two
 * characters, a NUL in string mode, or a character whose output does not
 * fit.
 */
template <const big5_family_reading_index &Reading>
struct big5_family_to_utf8_run {
    static void convert_run(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft) {
        /* A copy: stores through the byte pointers could otherwise alias
           the index's fields and force a reload on every character. */
        const big5_family_reading_index index = Reading;
        const unsigned char *in = reinterpret_cast<const unsigned char *>(*inbuf);
        unsigned char *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const in_end = in + *inbytesleft;
        const unsigned char *const out_end = out + *outbytesleft;
        const bool stop_at_nul = st->via_iconvstr != 0;

        while (in < in_end && out < out_end) {
            const unsigned b0 = in[0];
            if (b0 < 0x80) {
                if (!big5_family_run::take_ascii(in, out, in_end, out_end, stop_at_nul))
                    break;
                continue;
            }
            if (in_end - in < 2)
                break;
            // Runs of ideographs, the bulk of Chinese text: three bytes out
            // each, checked and written with no other case in the way.
            while (in_end - in >= 2 && out_end - out >= 3 && in[0] >= 0x80) {
                const unsigned u = big5_family_index_ucs4(index, in[0], in[1]);
                if (u - 0x800u > 0xFFFFu - 0x800u)
                    break;
                out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
                out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
                out += 3;
                in += 2;
            }
            if (in_end - in < 2 || out == out_end || in[0] < 0x80)
                continue;
            const unsigned ucs4 = big5_family_index_ucs4(index, in[0], in[1]);
            if (ucs4 == 0 || ucs4 >= BIG5_FAMILY_PLACEHOLDER_MIN)
                break;
            const size_t room = static_cast<size_t>(out_end - out);
            if (ucs4 < 0x800) {
                if (room < 2)
                    break;
                out[0] = static_cast<unsigned char>(0xC0 | (ucs4 >> 6));
                out[1] = static_cast<unsigned char>(0x80 | (ucs4 & 0x3F));
                out += 2;
            } else if (ucs4 < 0x10000) {
                if (room < 3)
                    break;
                out[0] = static_cast<unsigned char>(0xE0 | (ucs4 >> 12));
                out[1] = static_cast<unsigned char>(0x80 | ((ucs4 >> 6) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (ucs4 & 0x3F));
                out += 3;
            } else {
                if (room < 4)
                    break;
                out[0] = static_cast<unsigned char>(0xF0 | (ucs4 >> 18));
                out[1] = static_cast<unsigned char>(0x80 | ((ucs4 >> 12) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | ((ucs4 >> 6) & 0x3F));
                out[3] = static_cast<unsigned char>(0x80 | (ucs4 & 0x3F));
                out += 4;
            }
            in += 2;
        }
        big5_family_run::commit(inbuf, inbytesleft, outbuf, outbytesleft, in, out);
    }
};

#endif
