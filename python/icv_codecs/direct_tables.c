/*
 * Probes a converter one input at a time and keeps only the answers that a plain lookup can
 * reproduce. Both builders zero their table and reset `cd`, then send each candidate through
 * `alone`, which converts, flushes and resets, so no probe sees state from the one before. A
 * rejected probe keeps its default entry, which leaves that input to the module.
 */
#include "direct_tables.h"

#include <string.h>

/* One call on `in` and then the flush; the output of both, or -1 when the
 * call did not take all of `in` or failed. */
static int alone(icv_t *cd, const char *in, size_t n, unsigned char *out, size_t room,
                 size_t *written, size_t *flushed) {
    char *inp = (char *)in;
    size_t inleft = n;
    char *outp = (char *)out;
    size_t left = room;
    size_t result = icv_convert(cd, &inp, &inleft, &outp, &left);
    *written = room - left;
    /* A nonzero result is either the failure value or a count of characters without an equivalent;
       neither may enter a table. */
    if (result != 0 || inleft != 0) {
        icv_convert(cd, NULL, NULL, NULL, NULL);
        return -1;
    }
    size_t before = left;
    result = icv_convert(cd, NULL, NULL, &outp, &left);
    *flushed = before - left;
    icv_convert(cd, NULL, NULL, NULL, NULL);
    return result == (size_t)-1 ? -1 : 0;
}

static int utf8_of(uint32_t c, char *p) {
    if (c < 0x80) {
        p[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        p[0] = (char)(0xC0 | (c >> 6));
        p[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    p[0] = (char)(0xE0 | (c >> 12));
    p[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    p[2] = (char)(0x80 | (c & 0x3F));
    return 3;
}

/* The one BMP character that `p[0:n)` holds in UTF-8, or 0. */
static uint32_t one_bmp_char(const unsigned char *p, size_t n) {
    if (n == 1 && p[0] < 0x80)
        return p[0];
    /* Length and lead byte must agree, so two ASCII characters (n == 2, lead below 0x80) give 0,
       as does a four-byte sequence. */
    if (n == 2 && (p[0] & 0xE0) == 0xC0)
        return ((uint32_t)(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if (n == 3 && (p[0] & 0xF0) == 0xE0)
        return ((uint32_t)(p[0] & 0x0F) << 12) | ((uint32_t)(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 0;
}

int build_encode_table(icv_t *cd, encode_table *t) {
    memset(t, 0, sizeof *t);
    icv_convert(cd, NULL, NULL, NULL, NULL);
    for (uint32_t c = 0; c < 0x10000; c++) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        char in[4];
        unsigned char out[32];
        size_t written, flushed;
        int n = utf8_of(c, in);
        /* Bytes that come only with the flush mean the output depends on what follows, so no fixed
           entry would be right. */
        if (alone(cd, in, (size_t)n, out, sizeof out, &written, &flushed) < 0 || flushed != 0)
            continue;
        /* The added 1 keeps 0 free for "ask the module": byte 0xFF is stored as 0x100, still below
           the smallest two-byte value, 0x8100. */
        if (written == 1)
            t->code[c] = (uint16_t)(out[0] + 1);
        else if (written == 2 && out[0] >= 0x81)
            t->code[c] = (uint16_t)((out[0] << 8) | out[1]);
    }
    t->ascii_identity = 1;
    for (uint32_t c = 0; c < 0x80; c++)
        t->ascii_identity &= t->code[c] == c + 1;
    return 0;
}

int build_decode_table(icv_t *cd, decode_table *t) {
    memset(t, 0, sizeof *t);
    icv_convert(cd, NULL, NULL, NULL, NULL);
    unsigned char out[32];
    size_t written, flushed;
    for (int b = 0; b < 256; b++) {
        char in = (char)b;
        t->single[b] = -1;
        if (alone(cd, &in, 1, out, sizeof out, &written, &flushed) < 0 || flushed != 0)
            continue;
        uint32_t c = one_bmp_char(out, written);
        if (c != 0 || (b == 0 && written == 1))
            t->single[b] = b == 0 ? -1 : (int32_t)c;
    }
    for (int lead = 0x81; lead <= 0xFE; lead++) {
        /* A byte that is a character by itself never starts a pair; its row stays 0. */
        if (t->single[lead] >= 0)
            continue;
        for (int trail = 0x40; trail <= 0xFE; trail++) {
            char in[2] = {(char)lead, (char)trail};
            if (alone(cd, in, 2, out, sizeof out, &written, &flushed) < 0 || flushed != 0)
                continue;
            /* Rows hold 191 trails: 82 41 lands at 1 * 191 + 1 = 192. */
            t->pair[(lead - 0x81) * PAIR_TRAILS + (trail - 0x40)] =
                (uint16_t)one_bmp_char(out, written);
        }
    }
    t->ascii_identity = 1;
    /* Starts at 1 because `single[0]` is always -1. */
    for (int b = 1; b < 0x80; b++)
        t->ascii_identity &= t->single[b] == b;
    return 0;
}
