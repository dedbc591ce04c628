/*
 * iconv(3) through the adapter: results, errno, cursors, the irreversible
 * count, //TRANSLIT and //IGNORE, the reset call, and chaining with the C
 * library's own converters. Run with GCONV_PATH set to the adapter's
 * directory.
 */
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

struct outcome {
    size_t result;
    int error;
    size_t consumed;
    size_t produced;
    char out[512];
};

static struct outcome convert(const char *to, const char *from, const char *in, size_t len,
                              size_t room) {
    struct outcome o;
    iconv_t cd = iconv_open(to, from);
    char *inp = (char *)in, *outp = o.out;
    size_t inleft = len, outleft = room;
    memset(&o, 0, sizeof o);
    if (cd == (iconv_t)-1) {
        o.result = (size_t)-1;
        o.error = -errno;
        return o;
    }
    errno = 0;
    o.result = iconv(cd, &inp, &inleft, &outp, &outleft);
    o.error = o.result == (size_t)-1 ? errno : 0;
    o.consumed = len - inleft;
    o.produced = room - outleft;
    iconv_close(cd);
    return o;
}

struct case_row {
    const char *to, *from, *in;
    size_t len, room;
    size_t result;
    int error;
    size_t consumed;
    const char *out;
    size_t out_len;
};

/* Descriptors of one conversion share the C library's step, and with it
   the adapter's spare conversion: threads converting at once each get
   their own result. */
static void *convert_repeatedly(void *arg) {
    int i;
    (void)arg;
    for (i = 0; i < 200; ++i) {
        struct outcome o = convert("ICV-BIG5", "UTF-8", "\xe4\xb8\xad\xc3\xa9x", 6, 64);
        if (o.result != 1 || o.produced != 4 || memcmp(o.out, "\xa4\xa4?x", 4) != 0)
            return (void *)1;
    }
    return NULL;
}

int main(void) {
    static const struct case_row cases[] = {
        /* identical characters: count 0 */
        {"ICV-BIG5", "UTF-8",
         "\xe4\xb8\xad"
         "a",
         4, 64, 0, 0, 4,
         "\xa4\xa4"
         "a",
         3},
        /* U+00E9 without a Big5 code: "?", one irreversible character */
        {"ICV-BIG5", "UTF-8", "\xc3\xa9x", 3, 64, 1, 0, 3, "?x", 2},
        /* the count is of characters, not of their bytes: three of seven bytes */
        {"ICV-BIG5", "UTF-8",
         "\xc3\xa9\xe2\x82\xac"
         "a\xc3\xaa",
         8, 64, 3, 0, 8, "??a?", 4},
        /* ... wherever they are in a long piece */
        {"ICV-BIG5", "UTF-8",
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "\xf0\x9f\x98\x80\xe4\xb8\xad\xc3\xa9",
         289, 512, 2, 0, 289,
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "?\xa4\xa4?",
         284},
        /* illegal byte: EILSEQ, input left at it */
        {"ICV-BIG5", "UTF-8",
         "ab\x80"
         "c",
         4, 64, (size_t)-1, EILSEQ, 2, "ab", 2},
        /* cut sequence at the end: EINVAL, input left at its start */
        {"ICV-BIG5", "UTF-8", "a\xe4\xb8", 3, 64, (size_t)-1, EINVAL, 1, "a", 1},
        /* no room for the two bytes of a character: E2BIG, nothing consumed */
        {"ICV-BIG5", "UTF-8", "a\xe4\xb8\xad", 4, 2, (size_t)-1, E2BIG, 1, "a", 1},
        /* //IGNORE drops characters without a code, and illegal input; the
           C library's UTF-8 reader in front of our step then fails the call
           at its end with EILSEQ, as for its own code sets */
        {"ICV-BIG5//IGNORE", "UTF-8", "b\xc3\xa9", 3, 64, 1, 0, 3, "b", 1},
        {"ICV-BIG5//IGNORE", "UTF-8",
         "a\x80"
         "b\xc3\xa9",
         5, 64, (size_t)-1, EILSEQ, 5, "ab", 2},
        /* aliases and case of the C library's own names */
        {"icv-big5", "utf8", "\xe4\xb8\xad", 3, 64, 0, 0, 3, "\xa4\xa4", 2},
        /* chaining: UTF-16LE through the C library to our step */
        {"ICV-BIG5", "UTF-16LE",
         "\x2d\x4e"
         "a\0",
         4, 64, 0, 0, 4,
         "\xa4\xa4"
         "a",
         3},
        /* chaining: GB18030 to our step */
        {"ICV-BIG5", "GB18030", "\xd6\xd0", 2, 64, 0, 0, 2, "\xa4\xa4", 2},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct case_row *c = &cases[i];
        struct outcome o = convert(c->to, c->from, c->in, c->len, c->room);
        if (o.result != c->result || o.error != c->error || o.consumed != c->consumed ||
            o.produced != c->out_len || memcmp(o.out, c->out, c->out_len) != 0) {
            fprintf(stderr,
                    "case %lu (%s from %s): result %ld errno %d consumed %lu produced %lu\n",
                    (unsigned long)i, c->to, c->from, (long)o.result, o.error,
                    (unsigned long)o.consumed, (unsigned long)o.produced);
            ++failures;
        }
    }

    /* The reverse direction. */
    {
        iconv_t cd = iconv_open("UTF-8", "ICV-BIG5");
        CHECK(cd != (iconv_t)-1);
        if (cd != (iconv_t)-1) {
            struct outcome o = convert("UTF-8", "ICV-BIG5",
                                       "\xa4\xa4"
                                       "a\xa4",
                                       4, 64);
            CHECK(o.error == EINVAL && o.consumed == 3 && o.produced == 4);
            CHECK(memcmp(o.out,
                         "\xe4\xb8\xad"
                         "a",
                         4) == 0);
            o = convert("UTF-16LE", "ICV-BIG5", "\xa4\xa4", 2, 64);
            CHECK(o.result == 0 && o.produced == 2 && memcmp(o.out, "\x2d\x4e", 2) == 0);
            o = convert("GB18030", "ICV-BIG5", "\xa4\xa4", 2, 64);
            CHECK(o.result == 0 && o.produced == 2 && memcmp(o.out, "\xd6\xd0", 2) == 0);
            /* One of our steps after another. */
            o = convert("ICV-CP950", "ICV-BIG5",
                        "\xa4\xa4"
                        "a",
                        3, 64);
            CHECK(o.result == 0 && o.produced == 3 &&
                  memcmp(o.out,
                         "\xa4\xa4"
                         "a",
                         3) == 0);
            iconv_close(cd);
        }
    }

    /* Our step as the last one, writing the C library's UCS-4 (WCHAR_T) into
       the caller's buffer: each character written as soon as its word fits;
       of a code of two characters with room for one, the second waits. */
    {
        static char long_ascii[302];
        struct wide_case {
            const char *from, *in;
            size_t len, room;
            size_t result;
            int error;
            size_t consumed;
            unsigned int out[4];
            size_t out_chars;
        };
        static const struct wide_case wide_cases[] = {
            {"ICV-BIG5",
             "\xa4\xa4"
             "a",
             3,
             64,
             0,
             0,
             3,
             {0x4E2D, 'a'},
             2},
            {"ICV-BIG5",
             "\xa4\xa4"
             "a",
             3,
             7,
             (size_t)-1,
             E2BIG,
             2,
             {0x4E2D},
             1},
            {"ICV-BIG5",
             "\xa4\xa4"
             "a",
             3,
             4,
             (size_t)-1,
             E2BIG,
             2,
             {0x4E2D},
             1},
            {"ICV-BIG5",
             "\xa4\xa4"
             "a",
             3,
             3,
             (size_t)-1,
             E2BIG,
             0,
             {0},
             0},
            {"ICV-BIG5", "a\x80", 2, 64, (size_t)-1, EILSEQ, 1, {'a'}, 1},
            {"ICV-BIG5", "a\xa4", 2, 64, (size_t)-1, EINVAL, 1, {'a'}, 1},
            {"ICV-BIG5-HKSCS", "a\x88\x62", 3, 12, 0, 0, 3, {'a', 0xCA, 0x304}, 3},
            {"ICV-BIG5-HKSCS", "a\x88\x62", 3, 11, (size_t)-1, E2BIG, 3, {'a', 0xCA}, 2},
        };
        unsigned int wide[512];
        size_t k;
        for (i = 0; i < sizeof wide_cases / sizeof wide_cases[0]; ++i) {
            const struct wide_case *c = &wide_cases[i];
            struct outcome o = convert("WCHAR_T", c->from, c->in, c->len, c->room);
            if (o.result != c->result || o.error != c->error || o.consumed != c->consumed ||
                o.produced != 4 * c->out_chars || memcmp(o.out, c->out, 4 * c->out_chars) != 0) {
                fprintf(
                    stderr,
                    "WCHAR_T case %lu (from %s): result %ld errno %d consumed %lu produced %lu\n",
                    (unsigned long)i, c->from, (long)o.result, o.error, (unsigned long)o.consumed,
                    (unsigned long)o.produced);
                ++failures;
            }
        }
        /* A buffer that fits exactly 301 characters: 300 of ASCII and one
           of two bytes, then one byte too little. */
        for (k = 0; k < 300; ++k) {
            long_ascii[k] = 'a';
            wide[k] = 'a';
        }
        memcpy(long_ascii + 300, "\xa4\xa4", 2);
        wide[300] = 0x4E2D;
        {
            iconv_t cd = iconv_open("WCHAR_T", "ICV-BIG5");
            char got[4 * 301];
            char *inp = long_ascii, *outp = got;
            size_t inleft = 302, outleft = 4 * 301;
            CHECK(cd != (iconv_t)-1);
            if (cd != (iconv_t)-1) {
                CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && inleft == 0);
                CHECK(outleft == 0 && memcmp(got, wide, sizeof got) == 0);
                inp = long_ascii;
                inleft = 302;
                outp = got;
                outleft = 4 * 301 - 1;
                CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1 && errno == E2BIG);
                CHECK(inleft == 2 && outleft == 3 && memcmp(got, wide, 4 * 300) == 0);
                iconv_close(cd);
            }
        }
    }

    /* //TRANSLIT reaches our step from UTF-8 as it does through the C
       library's own steps: the same output from UTF-8 and from UTF-16LE. */
    {
        static const char utf8[] = "\xc3\xa9 \xe4\xb8\xaa \xe2\x80\xa7 \xc2\xa2";
        static const char utf16[] = "\xe9\x00 \x00\x2a\x4e \x00\x27\x20 \x00\xa2\x00";
        struct outcome a = convert("ICV-BIG5//TRANSLIT", "UTF-8", utf8, sizeof utf8 - 1, 64);
        struct outcome b = convert("ICV-BIG5//TRANSLIT", "UTF-16LE", utf16, sizeof utf16 - 1, 64);
        CHECK(a.error == 0 && b.error == 0 && a.result == b.result);
        CHECK(a.produced == b.produced && memcmp(a.out, b.out, a.produced) == 0);
    }

    /* Output room that runs past the end of memory is refused before
       anything is converted (the C library itself stops a null buffer). */
    {
        iconv_t cd = iconv_open("ICV-BIG5", "UTF-8");
        char in[] = "ab";
        char out[4];
        char *inp = in, *outp = out;
        size_t inleft = 2, outleft = (size_t)-1;
        CHECK(cd != (iconv_t)-1);
        errno = 0;
        CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1 && errno == EINVAL);
        CHECK(inp == in && inleft == 2 && outp == out);
        outleft = sizeof out;
        CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && memcmp(out, "ab", 2) == 0);
        iconv_close(cd);
    }

    /* A character held because it may combine with the next one: the flush
       call writes it alone, the reset without an output buffer drops it. */
    {
        iconv_t cd = iconv_open("ICV-BIG5-HKSCS", "UTF-8");
        CHECK(cd != (iconv_t)-1);
        if (cd != (iconv_t)-1) {
            char base[] = "\xc3\x8a";  /* U+00CA, 8866 alone, 8862 with U+0304 */
            char mark[] = "\xcc\x84x"; /* U+0304, without a code alone */
            char out[16], *outp = out, *inp = base;
            size_t inleft = 2, outleft = sizeof out;
            CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && inleft == 0 && outp == out);
            CHECK(iconv(cd, NULL, NULL, &outp, &outleft) == 0);
            CHECK(outp - out == 2 && memcmp(out, "\x88\x66", 2) == 0);

            inp = base;
            inleft = 2;
            outp = out;
            outleft = sizeof out;
            CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && outp == out);
            CHECK(iconv(cd, NULL, NULL, NULL, NULL) == 0);
            inp = mark;
            inleft = 3;
            CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 1 && inleft == 0);
            CHECK(iconv(cd, NULL, NULL, &outp, &outleft) == 0);
            CHECK(outp - out == 2 && memcmp(out, "?x", 2) == 0);
            iconv_close(cd);
        }
    }

    /* Unknown code sets of ours fail as the C library's own do. */
    CHECK(iconv_open("ICV-NOSUCH", "UTF-8") == (iconv_t)-1 && errno == EINVAL);

    /* Pieces on one descriptor, then the reset calls. */
    {
        iconv_t cd = iconv_open("ICV-BIG5//TRANSLIT", "UTF-8");
        char in[] = "\xe4\xb8";
        char rest[] = "\xad";
        char out[8], *outp = out, *inp = in;
        size_t inleft = 2, outleft = sizeof out;
        CHECK(cd != (iconv_t)-1);
        CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1 && errno == EINVAL);
        CHECK(inleft == 2 && outp == out);
        {
            char joined[3];
            memcpy(joined, in, 2);
            memcpy(joined + 2, rest, 1);
            inp = joined;
            inleft = 3;
            CHECK(iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && inleft == 0);
        }
        CHECK(outp - out == 2 && memcmp(out, "\xa4\xa4", 2) == 0);
        CHECK(iconv(cd, NULL, NULL, &outp, &outleft) == 0);
        CHECK(iconv(cd, NULL, NULL, NULL, NULL) == 0);
        iconv_close(cd);
    }

    {
        /* One descriptor open throughout keeps the step loaded, as in a
           program that converts all along; the C library then sets it up
           and tears it down once, under a lock of its own that a thread
           checker does not see. */
        iconv_t keeper = iconv_open("ICV-BIG5", "UTF-8");
        pthread_t threads[4];
        int t;
        CHECK(keeper != (iconv_t)-1);
        for (t = 0; t < 4; ++t)
            CHECK(pthread_create(&threads[t], NULL, convert_repeatedly, NULL) == 0);
        for (t = 0; t < 4; ++t) {
            void *bad = NULL;
            CHECK(pthread_join(threads[t], &bad) == 0 && bad == NULL);
        }
        iconv_close(keeper);
    }

    if (failures == 0)
        printf("iconv_cursor_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
