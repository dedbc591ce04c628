// An independent account of how the UTF-8 reader splits its input into
// sequences, used to judge where a conversion may stop. It follows the
// reader's rules: sequences of 1 to 6 bytes, C0/C1/FE/FF and lone
// continuation bytes illegal, overlong three- to six-byte forms refused,
// and an illegal sequence covering the bytes before the one that broke it
// (the maximal subpart), at least one byte.
#ifndef FUZZ_UTF8_SEQUENCE_MODEL_H
#define FUZZ_UTF8_SEQUENCE_MODEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

enum class utf8_kind { character, illegal, incomplete };

struct utf8_sequence {
    utf8_kind kind;
    size_t length;   // bytes covered; for incomplete, all bytes present
    uint32_t value;  // for a character
};

inline size_t utf8_length_of_lead(uint8_t b) {
    if (b < 0x80)
        return 1;
    if (b < 0xC2)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 0;
}

// Smallest second byte that makes a shortest form after a lead byte.
inline uint8_t utf8_second_byte_min(uint8_t lead) {
    switch (lead) {
        case 0xE0:
            return 0xA0;
        case 0xF0:
            return 0x90;
        case 0xF8:
            return 0x88;
        case 0xFC:
            return 0x84;
        default:
            return 0x80;
    }
}

// The sequence at the start of p[0..n), n > 0.
inline utf8_sequence classify_utf8(const uint8_t *p, size_t n) {
    const size_t len = utf8_length_of_lead(p[0]);
    if (len == 0)
        return {utf8_kind::illegal, 1, 0};
    if (len == 1)
        return {utf8_kind::character, 1, p[0]};
    uint32_t value = p[0] & (0x7Fu >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i == n)
            return {utf8_kind::incomplete, n, 0};
        const uint8_t b = p[i];
        const bool continuation = b >= 0x80 && b <= 0xBF;
        if (!continuation || (i == 1 && b < utf8_second_byte_min(p[0])))
            return {utf8_kind::illegal, i, 0};
        value = (value << 6) | (b & 0x3Fu);
    }
    return {utf8_kind::character, len, value};
}

// Marks every position of text[from..] at which a sequence starts when
// reading begins at `from`, and the end of the text.
inline void mark_utf8_boundaries(const std::vector<uint8_t> &text, size_t from,
                                 std::vector<bool> &boundary) {
    boundary.resize(text.size() + 1);
    std::fill(boundary.begin() + static_cast<std::ptrdiff_t>(from), boundary.end(), false);
    for (size_t p = from; p < text.size();) {
        boundary[p] = true;
        const utf8_sequence s = classify_utf8(text.data() + p, text.size() - p);
        p += s.length;
    }
    boundary[text.size()] = true;
}

#endif
