// A transliteration library that gives every kind of answer the module
// has to cope with, chosen by the character: declined, nothing, one
// letter, a full buffer, a character without a Big5 code inside the
// result, Big5 characters, a length longer than the buffer, a length
// that is no whole number of characters. Never writes past 11 words.
#include <cstddef>

extern "C" int transliterate(unsigned *translit, size_t *translit_len, const unsigned *ucs4,
                             size_t ucs4_len) {
    if (ucs4_len != sizeof(unsigned))
        return 0;
    const unsigned c = ucs4[0];
    switch (c % 8) {
        case 0:
            return 0;
        case 1:
            *translit_len = 0;
            return 1;
        case 2:
            translit[0] = 'a' + c % 26;
            *translit_len = 4;
            return 1;
        case 3:
            for (unsigned i = 0; i < 11; ++i)
                translit[i] = i % 2 ? 0x4E00 : 'A' + i;
            *translit_len = 44;
            return 1;
        case 4:
            translit[0] = 'x';
            translit[1] = c;
            translit[2] = 'y';
            *translit_len = 12;
            return 1;
        case 5:
            translit[0] = 0x4E00;
            translit[1] = 0x4E8C;
            *translit_len = 8;
            return 2;
        case 6:
            for (unsigned i = 0; i < 11; ++i)
                translit[i] = 'k';
            *translit_len = 48;
            return 1;
        default:
            translit[0] = 'p';
            translit[1] = 'q';
            *translit_len = 6;
            return 1;
    }
}
