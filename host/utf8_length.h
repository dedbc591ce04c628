// Where UTF-8 characters begin and end in a byte buffer, for cutting input
// into pieces that end at character boundaries.
#pragma once

#include <cstddef>

namespace icv {

// Length of the UTF-8 character at b[0, n): the whole sequence if it is
// valid, as much of it as is there if it is valid so far but cut off, and
// 1 if it is not valid.
inline std::size_t utf8_char_length(const unsigned char *b, std::size_t n)
{
    unsigned char lead = b[0];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead < 0x80)
        return 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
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

// The longest prefix of b[0, n) that does not end inside a UTF-8 sequence.
inline std::size_t utf8_prefix(const unsigned char *b, std::size_t n)
{
    std::size_t j = n;
    while (j > 0 && n - j < 3 && (b[j - 1] & 0xC0) == 0x80)
        --j;
    if (j == 0)
        return n;
    std::size_t lead = j - 1;
    if (utf8_char_length(b + lead, n - lead) == n - lead && (b[lead] & 0xC0) == 0xC0) {
        // A valid sequence reaches the end: complete, or cut off there.
        std::size_t full = b[lead] >= 0xF0 ? 4 : b[lead] >= 0xE0 ? 3 : 2;
        return n - lead < full ? lead : n;
    }
    return n;
}

}  // namespace icv
