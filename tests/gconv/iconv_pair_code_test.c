/*
 * Big5-HKSCS codes that stand for two characters (8862, 8864, 88A3, 88A5)
 * through iconv(3) in a chain, when the output fills between the two
 * characters: each character comes out once, and a caller that loops on
 * E2BIG always gets to the end. Run with GCONV_PATH set to the adapter's
 * directory.
 */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

/* Converts `in` on one descriptor with `room` bytes of output per call,
   looping on E2BIG as callers do, then makes the flush call. Returns the
   output length, or -1 on an error or when the calls make no progress. */
static long convert_in_rounds(const char *to, const char *from, const char *in, size_t len,
                              size_t room, char *out, size_t out_size) {
    iconv_t cd = iconv_open(to, from);
    char *inp = (char *)in, *outp = out;
    size_t inleft = len;
    int calls = 0;
    if (cd == (iconv_t)-1)
        return -1;
    while (inleft > 0) {
        size_t outleft = room;
        if ((size_t)(out + out_size - outp) < room || ++calls > 1000) {
            iconv_close(cd);
            return -1;
        }
        if (iconv(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1 && errno != E2BIG) {
            iconv_close(cd);
            return -1;
        }
    }
    for (;;) {
        size_t outleft = room;
        if ((size_t)(out + out_size - outp) < room || ++calls > 1000) {
            iconv_close(cd);
            return -1;
        }
        if (iconv(cd, NULL, NULL, &outp, &outleft) != (size_t)-1)
            break;
        if (errno != E2BIG) {
            iconv_close(cd);
            return -1;
        }
    }
    iconv_close(cd);
    return (long)(outp - out);
}

struct pair_code {
    const char *big5;    /* the code */
    const char *utf16le; /* its two characters */
};

int main(void) {
    static const struct pair_code codes[] = {
        {"\x88\x62", "\xca\x00\x04\x03"},
        {"\x88\x64", "\xca\x00\x0c\x03"},
        {"\x88\xa3", "\xea\x00\x04\x03"},
        {"\x88\xa5", "\xea\x00\x0c\x03"},
    };
    /* Rooms that cut between the two characters after one, two or three
       characters of ASCII before the code. */
    static const size_t rooms[] = {2, 4, 6, 3, 5};
    static char out[1 << 17];
    static char in[20000];
    size_t c, r;
    iconv_t probe = iconv_open("UTF-16LE", "ICV-BIG5-HKSCS");
    if (probe == (iconv_t)-1) {
        fprintf(stderr, "iconv_pair_code_test: ICV-BIG5-HKSCS cannot be opened\n");
        return 1;
    }
    iconv_close(probe);

    for (c = 0; c < sizeof codes / sizeof codes[0]; ++c) {
        for (r = 0; r < sizeof rooms / sizeof rooms[0]; ++r) {
            char expected[16];
            size_t a;
            for (a = 0; a < 3; ++a) {
                long n;
                size_t len = 0, elen = 0, k;
                for (k = 0; k < a; ++k) {
                    in[len++] = 'a';
                    expected[elen++] = 'a';
                    expected[elen++] = 0;
                }
                memcpy(in + len, codes[c].big5, 2);
                len += 2;
                memcpy(expected + elen, codes[c].utf16le, 4);
                elen += 4;
                in[len++] = 'b';
                expected[elen++] = 'b';
                expected[elen++] = 0;
                n = convert_in_rounds("UTF-16LE", "ICV-BIG5-HKSCS", in, len, rooms[r], out,
                                      sizeof out);
                if (n != (long)elen || memcmp(out, expected, elen) != 0) {
                    fprintf(stderr, "code %02X%02X after %lu ASCII, room %lu: %ld bytes\n",
                            (unsigned char)codes[c].big5[0], (unsigned char)codes[c].big5[1],
                            (unsigned long)a, (unsigned long)rooms[r], n);
                    ++failures;
                }
                /* To a code set of ours through UTF-8: both characters lack
                   a Big5 code, so each is one "?". */
                n = convert_in_rounds("ICV-BIG5", "ICV-BIG5-HKSCS", in, len, 1, out, sizeof out);
                if (n != (long)(a + 3) || memcmp(out + a, "??b", 3) != 0) {
                    fprintf(stderr, "code %02X%02X to ICV-BIG5 after %lu ASCII: %ld bytes\n",
                            (unsigned char)codes[c].big5[0], (unsigned char)codes[c].big5[1],
                            (unsigned long)a, n);
                    ++failures;
                }
            }
        }
    }

    /* To WCHAR_T, where our step writes the caller's buffer itself: with room
       for one character, the second waits for the next call. */
    {
        static const unsigned int second[] = {0x304, 0x30C, 0x304, 0x30C};
        static const unsigned int first[] = {0xCA, 0xCA, 0xEA, 0xEA};
        static const size_t wide_rooms[] = {4, 5, 7, 8, 12};
        for (c = 0; c < sizeof codes / sizeof codes[0]; ++c) {
            for (r = 0; r < sizeof wide_rooms / sizeof wide_rooms[0]; ++r) {
                unsigned int expected[4];
                long n;
                memcpy(in, "a", 1);
                memcpy(in + 1, codes[c].big5, 2);
                memcpy(in + 3, "b", 1);
                expected[0] = 'a';
                expected[1] = first[c];
                expected[2] = second[c];
                expected[3] = 'b';
                n = convert_in_rounds("WCHAR_T", "ICV-BIG5-HKSCS", in, 4, wide_rooms[r], out,
                                      sizeof out);
                if (n != (long)sizeof expected || memcmp(out, expected, sizeof expected) != 0) {
                    fprintf(stderr, "code %02X%02X to WCHAR_T, room %lu: %ld bytes\n",
                            (unsigned char)codes[c].big5[0], (unsigned char)codes[c].big5[1],
                            (unsigned long)wide_rooms[r], n);
                    ++failures;
                }
            }
        }
    }

    /* A buffer the size a whole-file converter uses, filled up by 16383
       characters before the code. */
    {
        const size_t before = 16383;
        long n;
        size_t k;
        for (k = 0; k < before; ++k)
            in[k] = 'a';
        memcpy(in + before, "\x88\xa5\n", 3);
        n = convert_in_rounds("UTF-16LE", "ICV-BIG5-HKSCS", in, before + 3, 32768, out, sizeof out);
        if (n != (long)(2 * before + 6) ||
            memcmp(out + 2 * before, "\xea\x00\x0c\x03\n\x00", 6) != 0) {
            fprintf(stderr, "16383 characters and 88A5, room 32768: %ld bytes\n", n);
            ++failures;
        }
    }

    /* The rest of a code waits in the descriptor until the flush call, and
       a reset drops it. */
    {
        iconv_t cd = iconv_open("UTF-16LE", "ICV-BIG5-HKSCS");
        char *inp = in, *outp = out;
        size_t inleft = 2, outleft = 2;
        memcpy(in, "\x88\x62", 2);
        if (iconv(cd, &inp, &inleft, &outp, &outleft) != (size_t)-1 || errno != E2BIG ||
            outp != out + 2 || memcmp(out, "\xca\x00", 2) != 0) {
            fprintf(stderr, "8862 with room 2: wrong first call\n");
            ++failures;
        }
        outleft = 2;
        if (iconv(cd, NULL, NULL, &outp, &outleft) != 0 || outp != out + 4 ||
            memcmp(out + 2, "\x04\x03", 2) != 0) {
            fprintf(stderr, "8862 with room 2: the flush call does not write U+0304\n");
            ++failures;
        }
        inp = in;
        inleft = 2;
        outp = out;
        outleft = 2;
        (void)iconv(cd, &inp, &inleft, &outp, &outleft);
        iconv(cd, NULL, NULL, NULL, NULL);
        memcpy(in, "b", 1);
        inp = in;
        inleft = 1;
        outleft = 8;
        outp = out;
        if (iconv(cd, &inp, &inleft, &outp, &outleft) != 0 || outp != out + 2 ||
            memcmp(out, "b\x00", 2) != 0) {
            fprintf(stderr, "8862 with room 2, then a reset: U+0304 not dropped\n");
            ++failures;
        }
        iconv_close(cd);
    }

    /* The same to WCHAR_T. */
    {
        iconv_t cd = iconv_open("WCHAR_T", "ICV-BIG5-HKSCS");
        unsigned int words[2];
        char *inp = in, *outp = out;
        size_t inleft = 2, outleft = 4;
        memcpy(in, "\x88\x62", 2);
        if (iconv(cd, &inp, &inleft, &outp, &outleft) != (size_t)-1 || errno != E2BIG ||
            inleft != 0 || outp != out + 4) {
            fprintf(stderr, "8862 to WCHAR_T with room 4: wrong first call\n");
            ++failures;
        }
        outleft = 4;
        if (iconv(cd, NULL, NULL, &outp, &outleft) != 0 || outp != out + 8) {
            fprintf(stderr, "8862 to WCHAR_T with room 4: the flush call does not write U+0304\n");
            ++failures;
        }
        memcpy(words, out, sizeof words);
        if (words[0] != 0xCA || words[1] != 0x304) {
            fprintf(stderr, "8862 to WCHAR_T with room 4: wrong characters\n");
            ++failures;
        }
        inp = in;
        inleft = 2;
        outp = out;
        outleft = 4;
        (void)iconv(cd, &inp, &inleft, &outp, &outleft);
        iconv(cd, NULL, NULL, NULL, NULL);
        memcpy(in, "b", 1);
        inp = in;
        inleft = 1;
        outleft = 8;
        outp = out;
        if (iconv(cd, &inp, &inleft, &outp, &outleft) != 0 || outp != out + 4 ||
            memcmp(out, &(unsigned int){'b'}, 4) != 0) {
            fprintf(stderr, "8862 to WCHAR_T with room 4, then a reset: U+0304 not dropped\n");
            ++failures;
        }
        iconv_close(cd);
    }

    if (failures == 0)
        printf("iconv_pair_code_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
