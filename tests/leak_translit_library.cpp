// A transliteration library for the leak and thread tests: a few letters
// become plain ASCII, one character becomes nothing, everything else is
// declined. Loaded by the module through its compiled-in path.
#include <cstddef>

namespace {

struct rule {
    unsigned from;
    const char *to;
};

constexpr rule RULES[] = {
    {0x00E9, "e"},    // é
    {0x00E8, "e"},    // è
    {0x20AC, "EUR"},  // €
    {0x00DF, "ss"},   // ß
    {0x200B, ""},     // zero width space: dropped
};

}  // namespace

extern "C" int transliterate(unsigned *translit, size_t *translit_len, const unsigned *ucs4,
                             size_t ucs4_len) {
    if (ucs4_len < sizeof(unsigned))
        return 0;
    for (const rule &r : RULES) {
        if (r.from != ucs4[0])
            continue;
        size_t n = 0;
        for (; r.to[n] != '\0'; ++n)
            translit[n] = static_cast<unsigned char>(r.to[n]);
        *translit_len = n * sizeof(unsigned);
        return 1;
    }
    return 0;
}
