// Where UTF-8 characters begin and end in a byte buffer, for cutting input
// into pieces that end at character boundaries.
#pragma once

#include <cstddef>

namespace icv {

// Length of the UTF-8 character at b[0, n): the whole sequence if it is
// valid, as much of it as is there if it is valid so far but cut off, and
// 1 if it is not valid.
inline std::size_t utf8_char_length(const unsigned char *b, std::size_t n) {
    unsigned char lead = b[0];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead < 0x80)
        return 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;
    } else
        return 1;
    for (std::size_t k = 1; k < len; ++k) {
        if (k >= n)
            return n;
        unsigned char c = b[k];
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
            return 1;
    }
    return len;
}

// The modules' readers take the original, longer definition of UTF-8:
// leads F5 to FD begin sequences of 4 to 6 bytes, which are then illegal
// as a whole. Where the input may be cut, this is what counts: what such a
// reader calls incomplete at the end of a piece.

// Length of the sequence that `lead` begins for such a reader; 1 for a
// byte that begins none.
inline std::size_t utf8_reader_sequence_length(unsigned char lead) {
    if (lead < 0xC2 || lead > 0xFD)
        return 1;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
}

// How much of b[0, n) such a reader takes as one unit: a whole sequence,
// the maximal subpart of an illegal one, or all of a valid beginning cut
// off by the end.
inline std::size_t utf8_reader_unit_length(const unsigned char *b, std::size_t n) {
    const std::size_t len = utf8_reader_sequence_length(b[0]);
    // Highest second byte that makes an overlong form.
    const unsigned char overlong = b[0] == 0xE0   ? 0x9F
                                   : b[0] == 0xF0 ? 0x8F
                                   : b[0] == 0xF8 ? 0x87
                                   : b[0] == 0xFC ? 0x83
                                                  : 0x7F;
    for (std::size_t k = 1; k < len; ++k) {
        if (k >= n)
            return n;
        if ((b[k] & 0xC0) != 0x80 || (k == 1 && b[k] <= overlong))
            return k;
    }
    return len;
}

// The longest prefix of b[0, n) that does not end inside a UTF-8 sequence:
// only a sequence that such a reader would call incomplete at the end is
// left out.
inline std::size_t utf8_prefix(const unsigned char *b, std::size_t n) {
    std::size_t j = n;
    while (j > 0 && n - j < 5 && (b[j - 1] & 0xC0) == 0x80)
        --j;
    if (j == 0)
        return n;
    std::size_t lead = j - 1;
    std::size_t have = n - lead;
    if (have < utf8_reader_sequence_length(b[lead]) &&
        utf8_reader_unit_length(b + lead, have) == have)
        return lead;
    return n;
}

}  // namespace icv
