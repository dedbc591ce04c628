/*
 * Shared by the engine and every encoding source: the replacement and
 * escape constants, and the packing of byte sequences into incs.
 *
 * Everything here has internal linkage on purpose: each source that
 * includes this header holds its own private copy.
 */
#ifndef ENCODING_COMMON_H
#define ENCODING_COMMON_H

#include <stddef.h>

#include "generic_iconv/icv_assert.h"

/* "?" */
static const unsigned GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
/* "NI--" */
static const unsigned GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
/* "IL--" */
static const unsigned GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

/* Packs len bytes big-endian, first byte most significant. */
[[maybe_unused]] static inline void mb_to_inc(const unsigned char *mb, size_t len, unsigned *inc) {
    assert(len <= 4);
    unsigned v = 0;
    for (size_t i = 0; i < len; ++i)
        v = (v << 8) | mb[i];
    *inc = v;
}

/* Unpacks an inc into 1..4 bytes, dropping leading zero bytes only. */
[[maybe_unused]] static inline void inc_to_mb(unsigned char *mb, size_t *len, unsigned inc) {
    size_t n = inc >= 0x01000000u ? 4 : inc >= 0x00010000u ? 3 : inc >= 0x00000100u ? 2 : 1;
    for (size_t i = 0; i < n; ++i)
        mb[i] = (unsigned char)(inc >> (8 * (n - 1 - i)));
    *len = n;
}

/* Hex digit value of an ASCII character code, or -1. */
[[maybe_unused]] static int ascii_hex_to_int(unsigned c) {
    if (c - 0x30u <= 9u)
        return (int)(c - 0x30u);
    if (c - 0x41u <= 5u)
        return (int)(c - 0x37u);
    if (c - 0x61u <= 5u)
        return (int)(c - 0x57u);
    return -1;
}

#endif /* ENCODING_COMMON_H */
