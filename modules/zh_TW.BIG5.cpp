/*
 * The dense wide-character form of the Big5 locale: ASCII keeps its
 * values, and the 94 x 157 two-byte codes of lead bytes A1..FE are
 * numbered without gaps from 0x100 to 0x3AA5 in code order.
 * Pure arithmetic, no tables.
 */
#include <errno.h>

#include "encodings/big5.h"

namespace {

constexpr unsigned TRAILS_PER_LEAD = 157;
constexpr unsigned FIRST_LEAD = 0xA1;
constexpr unsigned LAST_LEAD = 0xFE;
constexpr unsigned FIRST_DENSE = 0x100;
constexpr unsigned LAST_DENSE = FIRST_DENSE + (LAST_LEAD - FIRST_LEAD + 1) * TRAILS_PER_LEAD - 1;
static_assert(LAST_DENSE == 0x3AA5);
// Trail bytes 40..7E take positions 0..62, A1..FE positions 63..156.
constexpr unsigned LOW_TRAILS = 0x7E - 0x40 + 1;

constexpr bool in_range(unsigned b, unsigned lo, unsigned hi) {
    return b - lo <= hi - lo;
}

// Position of a trail byte among the 157, or -1 for no trail byte.
constexpr int trail_position(unsigned t) {
    if (in_range(t, 0x40, 0x7E))
        return static_cast<int>(t - 0x40);
    if (in_range(t, 0xA1, 0xFE))
        return static_cast<int>(t - 0xA1 + LOW_TRAILS);
    return -1;
}

}  // namespace

extern "C" {

int __mbtowc_dense_big5(void *ctx, wchar_t *pwc, const char *s, size_t n) {
    (void)ctx;
    if (s == nullptr)
        return 0;  // no shift state
    if (n == 0)
        return -1;
    const unsigned lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) {
        if (pwc != nullptr)
            *pwc = static_cast<wchar_t>(lead);
        return lead != 0 ? 1 : 0;
    }
    if (!in_range(lead, FIRST_LEAD, LAST_LEAD)) {
        errno = EILSEQ;
        return -1;
    }
    if (n < 2)
        return -1;  // incomplete, not illegal
    const int t = trail_position(static_cast<unsigned char>(s[1]));
    if (t < 0) {
        errno = EILSEQ;
        return -1;
    }
    if (pwc != nullptr)
        *pwc = static_cast<wchar_t>(FIRST_DENSE + TRAILS_PER_LEAD * (lead - FIRST_LEAD) +
                                    static_cast<unsigned>(t));
    return 2;
}

int __wctomb_dense_big5(void *ctx, char *s, wchar_t wc) {
    (void)ctx;
    if (s == nullptr)
        return 0;
    const unsigned v = static_cast<unsigned>(wc);
    if (v < 0x80) {
        s[0] = static_cast<char>(v);
        return 1;
    }
    if (!in_range(v, FIRST_DENSE, LAST_DENSE))
        return -1;
    const unsigned i = v - FIRST_DENSE;
    const unsigned r = i % TRAILS_PER_LEAD;
    s[0] = static_cast<char>(FIRST_LEAD + i / TRAILS_PER_LEAD);
    s[1] = static_cast<char>(r < LOW_TRAILS ? 0x40 + r : 0xA1 + (r - LOW_TRAILS));
    return 2;
}

}  // extern "C"
