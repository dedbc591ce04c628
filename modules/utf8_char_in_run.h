/*
 * One multibyte UTF-8 character as the run converters read it outside
 * their fast steps: a well-formed sequence of two, three or four bytes
 * whose value is U+0080 to U+10FFFF, surrogates included (they are valid
 * characters without a code). Anything else (an overlong form, a value
 * past U+10FFFF, a lead F5 or above, a sequence cut off by the input's
 * end or by a byte out of place) is not read; the run stops in front of
 * it, or drops its first byte (illegal_in_run.h), and the cycle handles
 * what is left.
 */
#ifndef MODULES_UTF8_CHAR_IN_RUN_H
#define MODULES_UTF8_CHAR_IN_RUN_H

#include <stddef.h>

/* A character read: its code point and length, length 0 for none. */
struct utf8_char_in_run {
    unsigned cp;
    size_t len;
};

/* The character at in, of the avail bytes there; in[0] is 0x80 or above. */
inline utf8_char_in_run read_utf8_char_in_run(const unsigned char *in, size_t avail) {
    const unsigned b0 = in[0];
    const auto cont = [in](size_t i) { return (in[i] & 0xC0) == 0x80; };
    if ((b0 & 0xF0) == 0xE0) {
        if (avail < 3 || !cont(1) || !cont(2))
            return {0, 0};
        const unsigned cp = (b0 & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
        return {cp, cp < 0x800 ? size_t{0} : size_t{3}};
    }
    if (b0 - 0xC2u <= 0xDFu - 0xC2u) {
        if (avail < 2 || !cont(1))
            return {0, 0};
        return {(b0 & 0x1Fu) << 6 | (in[1] & 0x3Fu), 2};
    }
    if (b0 - 0xF0u <= 0xF4u - 0xF0u) {
        if (avail < 4 || !cont(1) || !cont(2) || !cont(3))
            return {0, 0};
        const unsigned cp =
            (b0 & 0x07u) << 18 | (in[1] & 0x3Fu) << 12 | (in[2] & 0x3Fu) << 6 | (in[3] & 0x3Fu);
        return {cp, cp - 0x10000u > 0x10FFFFu - 0x10000u ? size_t{0} : size_t{4}};
    }
    return {0, 0};
}

#endif
