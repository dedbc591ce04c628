/*
 * The tests' own transliteration library: which character gets which
 * answer. Each answer exercises one path of the engine's transliteration
 * call; every other character is declined.
 */
#ifndef TESTS_TRANSLIT_STUB_H
#define TESTS_TRANSLIT_STUB_H

namespace translit_stub {

enum : unsigned {
    TO_E = 0x00E9,            /* "e" */
    TO_AE = 0x00C6,           /* "AE" */
    DECLINED = 0x00E0,        /* returns 0 */
    TO_NOTHING = 0x00E1,      /* returns 1 with a length of 0 */
    TO_UNMAPPABLE = 0x00E2,   /* "a" then U+00E9, which Big5 lacks */
    TO_MIXED = 0x00E3,        /* "a", U+4E00 (Big5 A4 40), "b" */
    TO_ELEVEN = 0x00E4,       /* "abcdefghijk": 44 bytes, the whole buffer */
    CLAIMS_48_BYTES = 0x00E5, /* writes 44 bytes, says 48 */
    CLAIMS_6_BYTES = 0x00E6,  /* writes 8 bytes, says 6 */
    CLAIMS_3_BYTES = 0x00E7,  /* writes 4 bytes, says 3 */
    RETURNS_TWO = 0x00E8,     /* "e", with a return value of 2 */
};

}  // namespace translit_stub

#endif
