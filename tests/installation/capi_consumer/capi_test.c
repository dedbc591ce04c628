/*
 * Uses every call of libicv through the installed header, as a C99 program
 * built outside the source tree. Exits 0 when every check holds; prints each
 * failed check.
 */
#include <icv.h>

#include <errno.h>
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

static const char zhongwen_utf8[] = "\xe4\xb8\xad\xe6\x96\x87"; /* U+4E2D U+6587 */
static const char zhongwen_big5[] = "\xa4\xa4\xa4\xe5";

/* Converts `in` in pieces of `piece` bytes, carrying over what a piece cuts. */
static size_t convert_in_pieces(icv_t *cd, const char *in, size_t len, size_t piece, char *out,
                                size_t outsize, size_t *written) {
    char *outp = out;
    size_t outleft = outsize;
    size_t fed = 0, pending = 0, total = 0;
    char carry[64];
    while (fed < len) {
        size_t take = len - fed < piece ? len - fed : piece;
        char *inp;
        size_t inleft, result;
        memcpy(carry + pending, in + fed, take);
        fed += take;
        inp = carry;
        inleft = pending + take;
        result = icv_convert(cd, &inp, &inleft, &outp, &outleft);
        if (result == (size_t)-1 && errno != EINVAL)
            return result;
        if (result != (size_t)-1)
            total += result;
        memmove(carry, inp, inleft);
        pending = inleft;
    }
    if (icv_convert(cd, NULL, NULL, &outp, &outleft) == (size_t)-1)
        return (size_t)-1;
    *written = outsize - outleft;
    return pending == 0 ? total : (size_t)-1;
}

static int count_listing(const char *from, const char *to, const char *path, void *context) {
    int *seen = context;
    if (strcmp(from, "UTF-8") == 0 && strcmp(to, "BIG5") == 0 && strstr(path, "UTF-8%BIG5.so"))
        ++*seen;
    return 0;
}

static int stop_at_first(const char *from, const char *to, const char *path, void *context) {
    (void)from;
    (void)to;
    (void)path;
    ++*(int *)context;
    return 1;
}

int main(void) {
    char out[64];
    size_t written = 0;

    /* Open by alias, in any case; a cut sequence at every piece size. */
    {
        size_t piece;
        for (piece = 1; piece <= 6; ++piece) {
            icv_t *cd = icv_open("big-5", "utf8", 0);
            CHECK(cd != NULL);
            if (cd == NULL)
                break;
            CHECK(convert_in_pieces(cd, zhongwen_utf8, 6, piece, out, sizeof out, &written) == 0);
            CHECK(written == 4 && memcmp(out, zhongwen_big5, 4) == 0);
            CHECK(icv_close(cd) == 0);
        }
    }

    /* The iconv(3) convention: counts, cursors and errno. */
    {
        icv_t *cd = icv_open("BIG5", "UTF-8", 0);
        char in[] =
            "ab\x80"
            "cd";
        char *inp = in, *outp = out;
        size_t inleft = 5, outleft = sizeof out;
        CHECK(cd != NULL);
        CHECK(icv_convert(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1);
        CHECK(errno == EILSEQ && inp == in + 2 && inleft == 3 && outp == out + 2);

        { /* U+00E9 has no Big5 code: "?" and two bytes counted. */
            char e_acute[] = "\xc3\xa9";
            inp = e_acute;
            inleft = 2;
            outp = out;
            outleft = sizeof out;
            CHECK(icv_convert(cd, &inp, &inleft, &outp, &outleft) == 2);
            CHECK(outp == out + 1 && out[0] == '?');
        }
        { /* No room for a two-byte character: E2BIG, nothing consumed. */
            char han[] = "\xe4\xb8\xad";
            inp = han;
            inleft = 3;
            outp = out;
            outleft = 1;
            CHECK(icv_convert(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1);
            CHECK(errno == E2BIG && inleft == 3 && outleft == 1);
        }
        { /* A sequence cut by the end of the input: EINVAL at its start. */
            char cut[] = "a\xe4\xb8";
            inp = cut;
            inleft = 3;
            outp = out;
            outleft = sizeof out;
            CHECK(icv_convert(cd, &inp, &inleft, &outp, &outleft) == (size_t)-1);
            CHECK(errno == EINVAL && inp == cut + 1 && inleft == 2 && out[0] == 'a');
        }
        /* End of text with and without an output buffer. */
        outp = out;
        outleft = sizeof out;
        CHECK(icv_convert(cd, NULL, NULL, &outp, &outleft) == 0);
        CHECK(icv_convert(cd, NULL, NULL, NULL, NULL) == 0);
        CHECK(icv_close(cd) == 0);
    }

    /* Flags at open, from suffixes, and through control requests. */
    {
        int arg = 0;
        icv_t *cd = icv_open("BIG5//IGNORE", "UTF-8", ICV_SUBST_INVALID);
        CHECK(cd != NULL);
        CHECK(icv_control(cd, ICV_GET_BEHAVIOR, &arg) == 0);
        CHECK(arg == (ICV_SUBST_INVALID | ICV_ILLEGAL_SKIP | ICV_NON_ID_SKIP));
        CHECK(icv_control(cd, ICV_GET_SKIP_INVALID, &arg) == 0 && arg == 1);
        arg = 1;
        CHECK(icv_control(cd, ICV_SET_TRANSLIT, &arg) == 0);
        CHECK(icv_control(cd, ICV_GET_TRANSLIT, &arg) == 0 && arg == 1);
        arg = ICV_NON_ID_TO_HEX;
        CHECK(icv_control(cd, ICV_SET_BEHAVIOR, &arg) == 0);
        {
            char in[] = "x\xc3\xa9";
            char *inp = in, *outp = out;
            size_t inleft = 3, outleft = sizeof out;
            CHECK(icv_convert(cd, &inp, &inleft, &outp, &outleft) == 2);
            CHECK(outp - out == 13 && memcmp(out, "xNI--C3NI--A9", 13) == 0);
        }
        CHECK(icv_control(cd, 99, &arg) == -1 && errno == EINVAL);
        CHECK(icv_control(cd, ICV_GET_BEHAVIOR, NULL) == -1 && errno == EINVAL);
        CHECK(icv_close(cd) == 0);
        cd = icv_open("BIG5//TRANSLIT", "UTF-8", 0);
        CHECK(cd != NULL && icv_control(cd, ICV_GET_TRANSLIT, &arg) == 0 && arg == 1);
        CHECK(icv_close(cd) == 0);
    }

    /* One-shot conversion: the handle's flags, its own end rules. */
    {
        icv_t *cd = icv_open("BIG5", "UTF-8", ICV_SKIP_NUL);
        const char in[] =
            "ab\0"
            "\xe4\xb8\xad";
        size_t inlen = 6, outlen = sizeof out;
        CHECK(cd != NULL);
        CHECK(icv_convert_string(cd, in, &inlen, out, &outlen) == 0);
        CHECK(inlen == 0 && outlen == sizeof out - 4 && memcmp(out, "ab\xa4\xa4", 4) == 0);
        inlen = 3;
        outlen = sizeof out;
        CHECK(icv_convert_string(cd, "a\xe4\xb8", &inlen, out, &outlen) == (size_t)-1);
        CHECK(errno == EINVAL && inlen == 2);
        CHECK(icv_convert_string(NULL, in, &inlen, out, &outlen) == (size_t)-1 && errno == EBADF);
        CHECK(icv_close(cd) == 0);
    }

    /* Two conversions of one module open, then another module: each handle
       converts with its own module (the loader once handed back the first
       module for the second). */
    {
        icv_t *a1 = icv_open("BIG5", "UTF-8", 0);
        icv_t *a2 = icv_open("BIG5", "UTF-8", 0);
        icv_t *b = icv_open("UTF-8", "BIG5", 0);
        CHECK(a1 != NULL && a2 != NULL);
        if (b != NULL) {
            char in[] = "\xa4\xa4";
            char *inp = in, *outp = out;
            size_t inleft = 2, outleft = sizeof out;
            CHECK(icv_convert(b, &inp, &inleft, &outp, &outleft) == 0);
            CHECK(outp - out == 3 && memcmp(out, "\xe4\xb8\xad", 3) == 0);
            CHECK(icv_close(b) == 0);
        } else {
            CHECK(errno == ENOENT); /* the reverse module is not installed */
        }
        CHECK(icv_close(a1) == 0 && icv_close(a2) == 0);
    }

    /* Failures say what went wrong. */
    CHECK(icv_open("KOI8-R", "UTF-8", 0) == NULL && errno == ENOENT);
    CHECK(icv_open("../BIG5", "UTF-8", 0) == NULL && errno == EINVAL);
    CHECK(icv_open("BIG5//FOO", "UTF-8", 0) == NULL && errno == EINVAL);
    CHECK(icv_open("BIG5", "UTF-8//TRANSLIT", 0) == NULL && errno == EINVAL);
    CHECK(icv_open(NULL, "UTF-8", 0) == NULL && errno == EINVAL);
    CHECK(icv_close(NULL) == -1 && errno == EBADF);
    CHECK(icv_convert(NULL, NULL, NULL, NULL, NULL) == (size_t)-1 && errno == EBADF);
    {
        const int codes[] = {0, E2BIG, EILSEQ, EINVAL, ENOENT, ENOEXEC, ENOMEM, EBADF, ENOTSUP};
        size_t i;
        for (i = 0; i < sizeof codes / sizeof codes[0]; ++i)
            CHECK(strlen(icv_strerror(codes[i])) > 0);
        CHECK(strcmp(icv_strerror(ENOENT), icv_strerror(EILSEQ)) != 0);
    }

    /* The installed conversions. */
    {
        int seen = 0, calls;
        calls = icv_list(count_listing, &seen);
        CHECK(calls >= 1 && seen == 1);
        seen = 0;
        CHECK(icv_list(stop_at_first, &seen) == 1 && seen == 1);
        CHECK(icv_list(NULL, NULL) == calls);
    }

    if (failures == 0)
        printf("capi_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
