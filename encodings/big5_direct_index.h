/*
 * The Unicode-to-Big5 pairs of unicode_big5_tab as a direct index
 * (generated beside the table, in generated/): the Big5 code, lead byte
 * in bits 8 to 15, of every BMP code point that has one, else 0. Code
 * points below U+0080 have no entry: they are their own code.
 */
#ifndef ENCODINGS_BIG5_DIRECT_INDEX_H
#define ENCODINGS_BIG5_DIRECT_INDEX_H

#include "encodings/direct_index.h"

ICV_DECLARE_DIRECT_INDEX(big5_direct_index);

/* The Big5 code of BMP code point cp, or 0. */
inline unsigned big5_direct_code(unsigned cp) {
    return cp < DIRECT_INDEX_LOW_LEN ? big5_direct_index_low[cp] : big5_direct_index[cp];
}

/* The same for the code point of a three-byte sequence: 0 below U+0800. */
inline unsigned big5_direct_code_3(unsigned cp) {
    return big5_direct_index[cp];
}

/* The same for the code point of a sequence of up to two bytes. */
inline unsigned big5_direct_code_2(unsigned cp) {
    return big5_direct_index_low[cp];
}

#endif
