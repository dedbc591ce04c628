/* Encoding: str to the code set, through the lookup tables where they
 * serve and the module everywhere else. */
#include "codec_state.h"

#include <errno.h>
#include <string.h>

/* Characters turned into UTF-8 per call of the module. */
#define TEXT_CHUNK 1024

/* ---- growing bytes output ---- */

/* Output: on the stack while it is short, then in the bytes object that
 * becomes the result. */
#define STACK_OUT 1024
typedef struct {
    PyObject *bytes; /* NULL while the output is on the stack */
    char *base;
    Py_ssize_t size, used;
    char stack[STACK_OUT];
} bytes_out;

static void out_init(bytes_out *o) {
    o->bytes = NULL;
    o->base = o->stack;
    o->size = STACK_OUT;
    o->used = 0;
}

static int out_reserve(bytes_out *o, Py_ssize_t more) {
    if (o->size - o->used >= more)
        return 0;
    Py_ssize_t want = o->size + (o->size >> 1);
    if (want - o->used < more)
        want = o->used + more;
    if (o->bytes == NULL) {
        o->bytes = PyBytes_FromStringAndSize(NULL, want);
        if (o->bytes == NULL)
            return -1;
        memcpy(PyBytes_AS_STRING(o->bytes), o->stack, (size_t)o->used);
    } else if (_PyBytes_Resize(&o->bytes, want) < 0) {
        return -1;
    }
    o->base = PyBytes_AS_STRING(o->bytes);
    o->size = want;
    return 0;
}

static int out_append(bytes_out *o, const char *data, Py_ssize_t n) {
    if (out_reserve(o, n) < 0)
        return -1;
    memcpy(o->base + o->used, data, (size_t)n);
    o->used += n;
    return 0;
}

static PyObject *out_finish(bytes_out *o) {
    if (o->bytes == NULL)
        return PyBytes_FromStringAndSize(o->stack, o->used);
    if (_PyBytes_Resize(&o->bytes, o->used) < 0)
        return NULL;
    PyObject *result = o->bytes;
    o->bytes = NULL;
    return result;
}

/* One module call on [*in, *in + *inleft), growing the output on E2BIG.
 * Returns the module's result; *error is its errno (0 on success, -1 with a
 * Python exception set). A null `in` flushes. */
static size_t convert_into(icv_t *cd, const char **in, size_t *inleft, bytes_out *o, int *error) {
    if (out_reserve(o, 64) < 0) {
        *error = -1;
        return CONVERT_FAILED;
    }
    for (;;) {
        char *out = o->base + o->used;
        size_t room = (size_t)(o->size - o->used);
        char *start = out;
        errno = 0;
        size_t result = icv_convert(cd, (char **)in, inleft, &out, &room);
        int e = errno;
        o->used += out - start;
        if (result != CONVERT_FAILED) {
            *error = 0;
            return result;
        }
        if (e != E2BIG) {
            *error = e;
            return result;
        }
        if (out_reserve(o, o->size - o->used + 64) < 0) {
            *error = -1;
            return result;
        }
    }
}

/* ---- the text's characters as UTF-8 ---- */

static inline int put_utf8(unsigned char *p, Py_UCS4 c) {
    if (c < 0x80) {
        p[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        p[0] = (unsigned char)(0xC0 | (c >> 6));
        p[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    /* Lone surrogates go as their three bytes: the module has no code for them. */
    if (c < 0x10000) {
        p[0] = (unsigned char)(0xE0 | (c >> 12));
        p[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        p[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    p[0] = (unsigned char)(0xF0 | (c >> 18));
    p[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    p[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    p[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

/* The string's own UTF-8 when it has it: compact ASCII, or a cached copy. */
static const char *own_utf8(PyObject *text, Py_ssize_t *len) {
    if (PyUnicode_IS_COMPACT_ASCII(text)) {
        *len = PyUnicode_GET_LENGTH(text);
        return (const char *)PyUnicode_DATA(text);
    }
    if (PyUnicode_IS_COMPACT(text) && ((PyCompactUnicodeObject *)text)->utf8 != NULL) {
        *len = ((PyCompactUnicodeObject *)text)->utf8_length;
        return ((PyCompactUnicodeObject *)text)->utf8;
    }
    return NULL;
}

static Py_ssize_t chars_in_utf8(const char *p, Py_ssize_t n) {
    Py_ssize_t count = 0;
    for (Py_ssize_t i = 0; i < n; i++)
        count += ((unsigned char)p[i] & 0xC0) != 0x80;
    return count;
}

typedef enum { PASS_DONE, PASS_TROUBLE, PASS_FAILED } pass_result;

/* text[start:end) through the module, turned into UTF-8 a chunk at a time. */
static pass_result module_pass(icv_t *cd, PyObject *text, Py_ssize_t start, Py_ssize_t end,
                               int tolerant, bytes_out *o, Py_ssize_t *bad) {
    int error;
    int kind = PyUnicode_KIND(text);
    const void *data = PyUnicode_DATA(text);
    unsigned char buf[TEXT_CHUNK * 4];
    for (Py_ssize_t pos = start; pos < end;) {
        Py_ssize_t stop = end - pos > TEXT_CHUNK ? pos + TEXT_CHUNK : end;
        size_t n = 0;
        if (kind == PyUnicode_1BYTE_KIND) {
            const Py_UCS1 *s = (const Py_UCS1 *)data;
            for (Py_ssize_t i = pos; i < stop; i++)
                n += (size_t)put_utf8(buf + n, s[i]);
        } else if (kind == PyUnicode_2BYTE_KIND) {
            const Py_UCS2 *s = (const Py_UCS2 *)data;
            for (Py_ssize_t i = pos; i < stop; i++)
                n += (size_t)put_utf8(buf + n, s[i]);
        } else {
            const Py_UCS4 *s = (const Py_UCS4 *)data;
            for (Py_ssize_t i = pos; i < stop; i++)
                n += (size_t)put_utf8(buf + n, s[i]);
        }
        const char *in = (const char *)buf;
        size_t inleft = n;
        size_t count = convert_into(cd, &in, &inleft, o, &error);
        if (error < 0)
            return PASS_FAILED;
        if (error != 0) {
            *bad = pos + chars_in_utf8((const char *)buf, in - (const char *)buf);
            return PASS_TROUBLE;
        }
        if (count != 0 && !tolerant)
            return PASS_TROUBLE;
        pos = stop;
    }
    return PASS_DONE;
}

/* Direct characters, a block at a time, straight into the output; the
 * others through the module, each stretch of them with the direct character
 * after it, so that whatever the module holds to compose comes out there. */
#define DIRECT_BLOCK 4096
#define DIRECT_RUN(TYPE, ASCII_STEP, LIMIT)                      \
    do {                                                         \
        const TYPE *s = (const TYPE *)data;                      \
        while (i < (LIMIT)) {                                    \
            Py_UCS4 c = s[i];                                    \
            unsigned v = c < 0x10000 ? t->code[c] : 0;           \
            if (v > 0x100) {                                     \
                uint16_t pair = (uint16_t)((v >> 8) | (v << 8)); \
                memcpy(p, &pair, 2);                             \
                p += 2;                                          \
                i++;                                             \
                continue;                                        \
            }                                                    \
            if (v == 0)                                          \
                break;                                           \
            *p++ = (unsigned char)(v - 1);                       \
            i++;                                                 \
            if (c < 0x80 && ascii) {                             \
                ASCII_STEP                                       \
            }                                                    \
        }                                                        \
    } while (0)

/* After an ASCII character: the ASCII that follows, eight (UCS1) or four
 * (UCS2) characters at once. */
#define ASCII_STEP_UCS1                     \
    while (block_end - i >= 8) {            \
        uint64_t w;                         \
        memcpy(&w, s + i, 8);               \
        if ((w & 0x8080808080808080u) != 0) \
            break;                          \
        memcpy(p, &w, 8);                   \
        p += 8;                             \
        i += 8;                             \
    }
#define ASCII_STEP_UCS2                     \
    while (block_end - i >= 4) {            \
        uint64_t w;                         \
        memcpy(&w, s + i, 8);               \
        if ((w & 0xFF80FF80FF80FF80u) != 0) \
            break;                          \
        p[0] = (unsigned char)w;            \
        p[1] = (unsigned char)(w >> 16);    \
        p[2] = (unsigned char)(w >> 32);    \
        p[3] = (unsigned char)(w >> 48);    \
        p += 4;                             \
        i += 4;                             \
    }

/* UCS2, the form of Chinese text, in groups of eight characters: eight ASCII
 * ones at once, or each of the eight without a branch between one-byte and
 * two-byte codes (two bytes stored either way, the room is there). Text
 * that changes between ASCII and Chinese every few characters costs no
 * mispredicted branches this way. Returns where it stopped. */
static Py_ssize_t direct_run_ucs2(const encode_table *t, const Py_UCS2 *s, Py_ssize_t i,
                                  Py_ssize_t end, unsigned char **out) {
    unsigned char *p = *out;
    const uint16_t *code = t->code;
    while (end - i >= 8) {
        if (t->ascii_identity) {
            uint64_t a, b;
            memcpy(&a, s + i, 8);
            memcpy(&b, s + i + 4, 8);
            if (((a | b) & 0xFF80FF80FF80FF80u) == 0) {
                uint64_t w = (a & 0xFF) | ((a >> 8) & 0xFF00) | ((a >> 16) & 0xFF0000) |
                             ((a >> 24) & 0xFF000000) | (b & 0xFF) << 32 |
                             ((b >> 8) & 0xFF00) << 32 | ((b >> 16) & 0xFF0000) << 32 |
                             ((b >> 24) & 0xFF000000) << 32;
                memcpy(p, &w, 8);
                p += 8;
                i += 8;
                continue;
            }
        }
        unsigned missing = 0;
        unsigned char *q = p;
        for (int k = 0; k < 8; k++) {
            unsigned v = code[s[i + k]];
            missing |= v == 0;
            unsigned two = v > 0x100;
            uint16_t bytes = two ? (uint16_t)((v >> 8) | (v << 8)) : (uint16_t)(v - 1);
            memcpy(q, &bytes, 2);
            q += 1 + two;
        }
        if (missing)
            break; /* redone one by one, up to the character the table lacks */
        p = q;
        i += 8;
    }
    *out = p;
    return i;
}

static pass_result direct_pass(lazy_conv *conv, const encode_table *t, PyObject *text,
                               Py_ssize_t start, Py_ssize_t end, int tolerant, bytes_out *o,
                               Py_ssize_t *bad) {
    int kind = PyUnicode_KIND(text);
    const void *data = PyUnicode_DATA(text);
    int ascii = t->ascii_identity;
    Py_ssize_t pos = start;
    while (pos < end) {
        Py_ssize_t block_end = end - pos > DIRECT_BLOCK ? pos + DIRECT_BLOCK : end;
        if (out_reserve(o, 2 * (block_end - pos)) < 0)
            return PASS_FAILED;
        unsigned char *base = (unsigned char *)o->base;
        unsigned char *p = base + o->used;
        Py_ssize_t i = pos;
        if (kind == PyUnicode_1BYTE_KIND)
            DIRECT_RUN(Py_UCS1, ASCII_STEP_UCS1, block_end);
        else if (kind == PyUnicode_2BYTE_KIND) {
            for (;;) {
                i = direct_run_ucs2(t, (const Py_UCS2 *)data, i, block_end, &p);
                /* The group the table lacks a character of, one by one. */
                Py_ssize_t limit = block_end - i > 8 ? i + 8 : block_end;
                DIRECT_RUN(Py_UCS2, ASCII_STEP_UCS2, limit);
                if (i < limit || i >= block_end)
                    break;
            }
        } else
            DIRECT_RUN(Py_UCS4, , block_end);
        o->used = p - base;
        pos = i;
        if (pos == block_end)
            continue;
        Py_ssize_t stop = pos;
        while (stop < end) {
            Py_UCS4 c = PyUnicode_READ(kind, data, stop);
            stop++;
            if (c < 0x10000 && t->code[c] != 0)
                break;
        }
        icv_t *cd = conv_get(conv);
        if (cd == NULL)
            return PASS_FAILED;
        pass_result r = module_pass(cd, text, pos, stop, tolerant, o, bad);
        if (r != PASS_DONE)
            return r;
        pos = stop;
    }
    return PASS_DONE;
}

/* Converts text[start:end) through `cd` in one pass, without flushing. With
 * `tolerant` false it stops at the first character without an equivalent
 * (PASS_TROUBLE, where unknown); it always stops at illegal input
 * (PASS_TROUBLE, *bad its index). */
static pass_result encode_pass(lazy_conv *conv, const encode_table *table, PyObject *text,
                               Py_ssize_t start, Py_ssize_t end, int tolerant, bytes_out *o,
                               Py_ssize_t *bad) {
    int error;
    *bad = -1;
    Py_ssize_t whole_len = 0;
    const char *whole = own_utf8(text, &whole_len);
    int ascii = PyUnicode_IS_ASCII(text);
    if (table != NULL && !(ascii && end - start >= 256))
        return direct_pass(conv, table, text, start, end, tolerant, o, bad);
    icv_t *cd = conv_get(conv);
    if (cd == NULL)
        return PASS_FAILED;
    if (whole != NULL && (ascii || (start == 0 && end == PyUnicode_GET_LENGTH(text)))) {
        const char *in = whole + start;
        const char *base = in;
        size_t inleft = (size_t)(ascii ? end - start : whole_len);
        size_t count = convert_into(cd, &in, &inleft, o, &error);
        if (error < 0)
            return PASS_FAILED;
        if (error != 0) {
            *bad = start + chars_in_utf8(base, in - base);
            return PASS_TROUBLE;
        }
        return count != 0 && !tolerant ? PASS_TROUBLE : PASS_DONE;
    }
    return module_pass(cd, text, start, end, tolerant, o, bad);
}

static int flush_into(icv_t *cd, bytes_out *o) {
    int error;
    convert_into(cd, NULL, NULL, o, &error);
    return error < 0 ? -1 : 0;
}

/* ---- encoding ---- */

static PyObject *reason_of(Codec *self) {
    return PyUnicode_FromFormat("character without an equivalent in %s", self->code);
}

/* Character by character from `start`: each character the module cannot
 * convert goes to the handler (or raises, for "strict"). */
static int encode_by_character(Codec *self, icv_t *cd, PyObject *text, Py_ssize_t start,
                               Py_ssize_t end, int h, const char *errors, bytes_out *o) {
    int kind = PyUnicode_KIND(text);
    const void *data = PyUnicode_DATA(text);
    Py_ssize_t len = PyUnicode_GET_LENGTH(text);
    PyObject *handler = NULL, *exc = NULL, *reason = NULL;
    int status = -1;
    for (Py_ssize_t pos = start; pos < end;) {
        unsigned char buf[4];
        const char *in = (const char *)buf;
        size_t inleft = (size_t)put_utf8(buf, PyUnicode_READ(kind, data, pos));
        int error;
        size_t count = convert_into(cd, &in, &inleft, o, &error);
        if (error < 0)
            goto done;
        if (error == 0 && count == 0) {
            pos++;
            continue;
        }
        if (reason == NULL && (reason = reason_of(self)) == NULL)
            goto done;
        if (exc == NULL) {
            exc = PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnnO", self->name, text, pos,
                                        pos + 1, reason);
            if (exc == NULL)
                goto done;
        } else if (PyUnicodeEncodeError_SetStart(exc, pos) < 0 ||
                   PyUnicodeEncodeError_SetEnd(exc, pos + 1) < 0) {
            goto done;
        }
        if (h != H_PYTHON) {
            PyErr_SetObject(PyExc_UnicodeEncodeError, exc);
            goto done;
        }
        if (handler == NULL && (handler = PyCodec_LookupError(errors)) == NULL)
            goto done;
        Py_ssize_t next;
        PyObject *replacement = codec_call_handler(handler, exc, len, 1, &next);
        if (replacement == NULL)
            goto done;
        int failed;
        if (PyBytes_Check(replacement)) {
            /* Raw bytes go after whatever the module still holds. */
            failed = flush_into(cd, o) < 0 || out_append(o, PyBytes_AS_STRING(replacement),
                                                         PyBytes_GET_SIZE(replacement)) < 0;
        } else {
            Py_ssize_t rbad;
            lazy_conv same = {self, ENCODE, h, cd};
            Py_ssize_t rlen = PyUnicode_GET_LENGTH(replacement);
            pass_result r = encode_pass(&same, NULL, replacement, 0, rlen, 0, o, &rbad);
            failed = r != PASS_DONE;
            if (r == PASS_TROUBLE)
                PyErr_SetObject(PyExc_UnicodeEncodeError, exc);
        }
        Py_DECREF(replacement);
        if (failed)
            goto done;
        pos = next;
    }
    status = 0;
done:
    Py_XDECREF(handler);
    Py_XDECREF(exc);
    Py_XDECREF(reason);
    return status;
}

/* Encodes text[0:end) as one text, flushed at the end. */
PyObject *codec_encode_range(Codec *self, PyObject *text, Py_ssize_t end, PyObject *errors) {
    const char *errors_name;
    int h = codec_handler_of(errors, &errors_name);
    if (h < 0)
        return NULL;
    lazy_conv conv = {self, ENCODE, h, NULL};
    bytes_out o;
    PyObject *result = NULL;
    out_init(&o);
    if (out_reserve(&o, end > STACK_OUT / 2 ? end * 2 + 16 : 0) < 0)
        goto done;
    int tolerant = h != H_STRICT && h != H_PYTHON;
    Py_ssize_t bad;
    pass_result r = encode_pass(&conv, codec_encode_map(self), text, 0, end, tolerant, &o, &bad);
    if (r == PASS_FAILED)
        goto done;
    if (r == PASS_TROUBLE && tolerant) {
        /* Illegal input (a lone surrogate) that the module's handler leaves. */
        PyObject *reason = reason_of(self);
        if (reason != NULL) {
            PyObject *exc = PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnnO", self->name,
                                                  text, bad, bad + 1, reason);
            if (exc != NULL) {
                PyErr_SetObject(PyExc_UnicodeEncodeError, exc);
                Py_DECREF(exc);
            }
            Py_DECREF(reason);
        }
        goto done;
    }
    if (r == PASS_TROUBLE) {
        /* Find each character the module cannot convert, from the start. */
        icv_convert(conv.cd, NULL, NULL, NULL, NULL);
        o.used = 0;
        if (encode_by_character(self, conv.cd, text, 0, end, h, errors_name, &o) < 0)
            goto done;
    }
    if (conv.cd != NULL && flush_into(conv.cd, &o) < 0)
        goto done;
    result = out_finish(&o);
done:
    Py_XDECREF(o.bytes);
    conv_release(&conv);
    return result;
}

/* Whether the module holds `c` waiting for what follows (a character that
 * may compose with the next). */
int codec_holds_alone(Codec *self, Py_UCS4 c) {
    if (c < 0x80)
        return 0;
    icv_t *cd = codec_take(self, ENCODE, H_STRICT);
    if (cd == NULL)
        return -1;
    unsigned char buf[4];
    char out[16];
    const char *in = (const char *)buf;
    size_t inleft = (size_t)put_utf8(buf, c);
    char *outp = out;
    size_t room = sizeof out;
    size_t result = icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    codec_give_back(self, ENCODE, H_STRICT, cd);
    return result == 0 && inleft == 0 && outp == out;
}
