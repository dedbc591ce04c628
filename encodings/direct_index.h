/*
 * Lookup in a two-level direct index from BMP code point to a 16-bit
 * target code, as encodings/generator/direct_index.py writes it: the
 * page table picks a row of codes, the low byte a column, 0 is no code.
 * Two loads, no search, no branch: the fast paths of the modules use it
 * beside the bisection that the descriptors keep.
 */
#ifndef ENCODINGS_DIRECT_INDEX_H
#define ENCODINGS_DIRECT_INDEX_H

/* cp must lie in the BMP (below 0x10000). */
inline unsigned direct_index_code(const unsigned char *page, const unsigned short (*codes)[256],
                                  unsigned cp) {
    return codes[page[cp >> 8]][cp & 0xFF];
}

#endif
