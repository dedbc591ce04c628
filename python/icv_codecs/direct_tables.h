/*
 * Lookup tables that give, for one character or code, exactly what the
 * module's own call gives for it alone: built by asking the module about
 * every BMP character and every one- and two-byte code once, so that a
 * table hit is the module's answer. Anything else (characters that the
 * module holds to compose with what follows, codes that read as two
 * characters or beyond the BMP, illegal input, NUL in decoding) stays with
 * the module.
 */
#ifndef ICV_CODECS_DIRECT_TABLES_H
#define ICV_CODECS_DIRECT_TABLES_H

#include <stdint.h>

#include "icv.h"

/* code[c]: 0 for the module, 1..0x100 the single byte v - 1, above that the
 * two bytes v >> 8, v & 0xFF. */
typedef struct {
    uint16_t code[0x10000];
    int ascii_identity; /* U+0000..U+007F are the bytes 00..7F */
} encode_table;

#define PAIR_TRAILS (0xFE - 0x40 + 1)
#define PAIR_LEADS (0xFE - 0x81 + 1)

/* single[b]: the character of byte b, or -1; pair[...]: the character of
 * lead 81..FE with trail 40..FE, or 0. */
typedef struct {
    int32_t single[256];
    uint16_t pair[PAIR_LEADS * PAIR_TRAILS];
    int ascii_identity; /* 01..7F read as U+0001..U+007F */
} decode_table;

/* Fill the table from `cd`, a conversion from UTF-8 to the code set that
 * drops and counts characters without an equivalent. 0, or -1 when the
 * conversion fails in a way that it must not. */
int build_encode_table(icv_t *cd, encode_table *t);

/* Fill the table from `cd`, a strict conversion from the code set to UTF-8. */
int build_decode_table(icv_t *cd, decode_table *t);

#endif
