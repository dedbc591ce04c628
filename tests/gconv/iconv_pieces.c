/*
 * Converts a file through iconv(3) the way a careful program does: input in
 * pieces of a given size, a sequence cut by a piece carried over to the
 * next, a small output buffer emptied on E2BIG, and the reset call at the
 * end. Writes the result to standard output.
 *   iconv_pieces FROM TO PIECE_SIZE FILE [OUTPUT_SIZE]
 * OUTPUT_SIZE (default 37) is the room of each call, at most 4099.
 * Exit status 0, or 1 with "illegal input sequence at byte N" or
 * "incomplete input at byte N" on standard error.
 */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void write_out(const char *buf, size_t n) {
    if (n > 0 && fwrite(buf, 1, n, stdout) != n) {
        perror("write");
        exit(2);
    }
}

int main(int argc, char **argv) {
    iconv_t cd;
    FILE *in;
    size_t piece, pending = 0, consumed_before = 0;
    int status = 0;
    int ignoring;
    char *carry;
    char out[4099];
    size_t room = 37; /* small and odd, so that E2BIG comes often */
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: iconv_pieces FROM TO PIECE_SIZE FILE [OUTPUT_SIZE]\n");
        return 2;
    }
    if (argc == 6)
        room = (size_t)strtoul(argv[5], NULL, 10);
    if (room == 0 || room > sizeof out) {
        fprintf(stderr, "iconv_pieces: output size must be 1 to %lu\n", (unsigned long)sizeof out);
        return 2;
    }
    piece = (size_t)strtoul(argv[3], NULL, 10);
    ignoring = strstr(argv[2], "//IGNORE") != NULL;
    cd = iconv_open(argv[2], argv[1]);
    if (cd == (iconv_t)-1) {
        perror("iconv_open");
        return 2;
    }
    in = fopen(argv[4], "rb");
    carry = malloc(piece + 16);
    if (in == NULL || carry == NULL || piece == 0) {
        perror(argv[4]);
        return 2;
    }
    for (;;) {
        size_t got = fread(carry + pending, 1, piece, in);
        char *inp = carry;
        size_t inleft = pending + got;
        int at_end = got == 0;
        while (inleft > 0) {
            char *outp = out;
            size_t outleft = room;
            char *before = inp;
            size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
            write_out(out, room - outleft);
            if (r != (size_t)-1)
                continue;
            if (errno == E2BIG)
                continue;
            /* Under //IGNORE the C library's own steps skip illegal input
               and still fail the call, after converting what follows. */
            if (errno == EILSEQ && ignoring && inp > before)
                continue;
            if (errno == EINVAL && !at_end)
                break;
            fprintf(stderr, "%s at byte %lu\n",
                    errno == EILSEQ ? "illegal input sequence" : "incomplete input",
                    (unsigned long)(consumed_before + (size_t)(inp - carry)));
            status = 1;
            goto done;
        }
        consumed_before += (size_t)(inp - carry);
        memmove(carry, inp, inleft);
        pending = inleft;
        if (at_end)
            break;
    }
    {
        char *outp = out;
        size_t outleft = sizeof out;
        if (iconv(cd, NULL, NULL, &outp, &outleft) == (size_t)-1) {
            perror("iconv reset");
            return 2;
        }
        write_out(out, sizeof out - outleft);
    }
done:
    iconv_close(cd);
    fclose(in);
    free(carry);
    fflush(stdout);
    return status;
}
