/*
 * The Unicode-to-Big5 pairs of unicode_big5_tab as a direct index
 * (generated beside the table): the Big5 code, lead byte in bits 8 to 15,
 * of every BMP code point that has one, else 0. Code points below U+0080
 * have no entry: they are their own code.
 */
#ifndef ENCODINGS_BIG5_DIRECT_INDEX_H
#define ENCODINGS_BIG5_DIRECT_INDEX_H

#include "encodings/direct_index.h"

extern const unsigned char big5_direct_page[256];
extern const unsigned short big5_direct_codes[][256];

/* The Big5 code of BMP code point cp, or 0. */
inline unsigned big5_direct_code(unsigned cp) {
    return direct_index_code(big5_direct_page, big5_direct_codes, cp);
}

#endif
