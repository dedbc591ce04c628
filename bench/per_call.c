/*
 * Per-call cost as a user's own C program measures it: libicv and the
 * iconv(3) adapter against the C library's iconv, each timed in a plain
 * loop (best of 7 rounds), and the resident size across a million opens.
 * Build against an installed libicv with
 *   cc -O2 per_call.c $(pkg-config --cflags --libs icv)
 * and run with GCONV_PATH naming the adapter's directory for its rows.
 */
#define _POSIX_C_SOURCE 200809L
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "icv.h"

#define ROUNDS 7
#define LOOPS 200000

/* Six characters of three bytes and six ASCII letters, 24 bytes in all. The literal is split
   before "abcdef" because those letters are hex digits and would otherwise be read as part of the
   \xA6 escape. The sizes below subtract 1 to leave out the closing NUL. */
static const char twelve[] =
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xB2\xE6\xB8\xAC\xE8\xA9\xA6"
    "abcdef";

/* Nanoseconds from a clock that setting the system time does not move, so only differences between
   two readings have a meaning. */
static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

/* The second number in statm is the resident page count. With 4096-byte pages the factor is 4, so
   500 pages give 2000 KiB. If the file cannot be read the result is negative. */
static long resident_kib(void) {
    long pages = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f == NULL || fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    if (f != NULL)
        fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

enum task { LIBC_OPEN, ICV_OPEN, ADAPTER_OPEN, LIBC_STRING, ICV_STRING, ICV_ONE_SHOT };

/* The string tasks share these two handles, so main must open them before it times any of those
   tasks. */
static iconv_t libc_cd;
static icv_t *icv_cd;

/* Every task goes through the same switch, so its small cost is in each row alike. */
static void run(enum task task) {
    char out[128];
    char *in, *op;
    size_t inleft, outleft;
    iconv_t cd;
    icv_t *icv;
    switch (task) {
        case LIBC_OPEN:
            cd = iconv_open("BIG5", "UTF-8");
            iconv_close(cd);
            break;
        case ADAPTER_OPEN:
            cd = iconv_open("ICV-BIG5", "UTF-8");
            if (cd == (iconv_t)-1) {
                perror("iconv_open(ICV-BIG5)");
                exit(1);
            }
            iconv_close(cd);
            break;
        case ICV_OPEN:
            icv = icv_open("BIG5", "UTF-8", 0);
            if (icv == NULL) {
                perror("icv_open");
                exit(1);
            }
            icv_close(icv);
            break;
        case LIBC_STRING:
            in = (char *)twelve, op = out, inleft = sizeof twelve - 1, outleft = sizeof out;
            iconv(libc_cd, &in, &inleft, &op, &outleft);
            /* A call without input returns the conversion to its initial state and writes any
               closing bytes at op, so that the next round starts afresh. */
            iconv(libc_cd, NULL, NULL, &op, &outleft);
            break;
        case ICV_STRING:
            in = (char *)twelve, op = out, inleft = sizeof twelve - 1, outleft = sizeof out;
            icv_convert(icv_cd, &in, &inleft, &op, &outleft);
            icv_convert(icv_cd, NULL, NULL, &op, &outleft);
            break;
        case ICV_ONE_SHOT:
            /* This call takes the string itself and not a moving pointer, so only the counts need
               setting again. */
            inleft = sizeof twelve - 1, outleft = sizeof out;
            icv_convert_string(icv_cd, twelve, &inleft, out, &outleft);
            break;
    }
}

/* Nanoseconds per call, the best of ROUNDS rounds. */
static double best(enum task task) {
    /* The start value is larger than any real timing, so the first round always replaces it. The
       minimum is kept because interruptions by other work only add time. */
    double fastest = 1e300;
    for (int r = 0; r < ROUNDS; ++r) {
        double start = now();
        for (int i = 0; i < LOOPS; ++i)
            run(task);
        double per_call = (now() - start) / LOOPS;
        if (per_call < fastest)
            fastest = per_call;
    }
    return fastest;
}

/* The last argument of setenv, 0, keeps a GCONV_PATH the user has already set. The string handles
   are opened once here and stay open through the timed rows. */
int main(void) {
    /* The C library reads GCONV_PATH once, at its first conversion. */
    setenv("GCONV_PATH", ICV_BENCH_ADAPTER_DIR, 0);
    libc_cd = iconv_open("BIG5", "UTF-8");
    icv_cd = icv_open("BIG5", "UTF-8", 0);
    if (libc_cd == (iconv_t)-1 || icv_cd == NULL) {
        perror("open");
        return 1;
    }
    double libc_open = best(LIBC_OPEN), icv_open_ns = best(ICV_OPEN), adapter = best(ADAPTER_OPEN);
    double libc_string = best(LIBC_STRING), icv_string = best(ICV_STRING),
           one_shot = best(ICV_ONE_SHOT);
    /* Each ratio divides by the C library's time: 50 ns against 100 ns prints 0.50x, so a value
       below 1 is faster. */
    printf("iconv_open+iconv_close            %7.1f ns\n", libc_open);
    printf("icv_open+icv_close                %7.1f ns  %.2fx the C library\n", icv_open_ns,
           icv_open_ns / libc_open);
    printf("iconv_open(\"ICV-BIG5\")+close      %7.1f ns  %.2fx iconv_open(\"BIG5\")\n", adapter,
           adapter / libc_open);
    printf("12 characters, iconv + reset      %7.1f ns\n", libc_string);
    printf("12 characters, icv_convert + end  %7.1f ns  %.2fx the C library\n", icv_string,
           icv_string / libc_string);
    printf("12 characters, icv_convert_string %7.1f ns  %.2fx the C library\n", one_shot,
           one_shot / libc_string);

    /* Measured after the timed rows, when earlier opens have already made their one-time
       allocations. Growth then points at the opens themselves: 16 bytes kept by each would add
       about 15,625 KiB. */
    long before = resident_kib();
    for (int i = 0; i < 1000000; ++i)
        run(ICV_OPEN);
    long after = resident_kib();
    printf("resident size over 1,000,000 icv_open+icv_close: %ld KiB before, %ld KiB after\n",
           before, after);
    iconv_close(libc_cd);
    icv_close(icv_cd);
    return 0;
}
