/*
 * icv_codecs._icv: the codecs' conversions, in C over libicv.
 *
 * A Codec object serves one code set. For each direction and each error
 * handler that the module carries out it keeps one open conversion, taken by
 * one call at a time (an atomic exchange; a call that finds it taken opens a
 * fresh one) and reset at the start of every call. Handlers of Python's own
 * run on the strict conversion, which drops and counts characters without an
 * equivalent, so that a character-by-character pass finds each of them.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <errno.h>
#include <stdatomic.h>
#include <string.h>

#include "direct_tables.h"
#include "icv.h"

#define CONVERT_FAILED ((size_t)-1)
/* Characters turned into UTF-8 per call of the module. */
#define TEXT_CHUNK 1024
/* Output room of one decoding call, on the stack. */
#define DECODE_ROOM 16384

enum handler { H_STRICT, H_IGNORE, H_REPLACE, H_TRANSLIT, H_HEXESCAPE, H_PYTHON, H_COUNT };
static const char *const module_handlers[] = {"strict", "ignore", "replace", "translit",
                                              "hexescape"};
static const int encode_flags[H_COUNT] = {
    [H_STRICT] = ICV_NON_ID_SKIP,
    [H_IGNORE] = ICV_NON_ID_SKIP | ICV_ILLEGAL_SKIP,
    [H_REPLACE] = ICV_SUBST_INVALID,
    [H_TRANSLIT] = ICV_NON_ID_TRANSLIT,
    [H_HEXESCAPE] = ICV_NON_ID_TO_HEX | ICV_ILLEGAL_TO_HEX,
};
static const int decode_flags[H_COUNT] = {
    [H_STRICT] = 0,
    [H_IGNORE] = ICV_ILLEGAL_SKIP,
    [H_REPLACE] = ICV_SUBST_INVALID,
    [H_TRANSLIT] = 0,
    [H_HEXESCAPE] = ICV_ILLEGAL_TO_HEX,
};

typedef struct {
    PyObject_HEAD
    PyObject *name; /* the codec's name, for errors */
    char code[64];  /* the code set as libicv names it */
    _Atomic(icv_t *) idle[2][H_COUNT];
    int direct; /* whether the lookup tables may stand in for the module */
    /* The tables: built once, on first use, by the call that claims them. */
    _Atomic int encode_state, decode_state; /* TABLE_NONE, TABLE_BUILDING, TABLE_READY */
    encode_table *encode_map;
    decode_table *decode_map;
} Codec;

enum { TABLE_NONE, TABLE_BUILDING, TABLE_READY };

enum direction { ENCODE, DECODE };

/* ---- error handler names ---- */

/* The module handlers' names as interned strings: a caller's literal is
 * usually the same object. */
static PyObject *handler_names[H_PYTHON];

static int handler_of(PyObject *errors, const char **name)
{
    *name = "strict";
    if (errors == NULL || errors == Py_None)
        return H_STRICT;
    for (int h = 0; h < H_PYTHON; h++)
        if (errors == handler_names[h]) {
            *name = module_handlers[h];
            return h;
        }
    if (!PyUnicode_Check(errors)) {
        PyErr_Format(PyExc_TypeError, "errors must be a str, not %.100s", Py_TYPE(errors)->tp_name);
        return -1;
    }
    Py_ssize_t len;
    const char *text = PyUnicode_AsUTF8AndSize(errors, &len);
    if (text == NULL)
        return -1;
    if ((Py_ssize_t)strlen(text) != len) {
        PyErr_SetString(PyExc_ValueError, "embedded null character in errors");
        return -1;
    }
    *name = text;
    for (int h = 0; h < H_PYTHON; h++)
        if (strcmp(text, module_handlers[h]) == 0)
            return h;
    return H_PYTHON;
}

/* ---- the conversions a codec keeps ---- */

static icv_t *take(Codec *self, enum direction dir, int h)
{
    int slot = h == H_PYTHON ? H_STRICT : h;
    icv_t *cd = atomic_exchange(&self->idle[dir][slot], NULL);
    if (cd == NULL) {
        int flags = dir == ENCODE ? encode_flags[slot] : decode_flags[slot];
        int error;
        Py_BEGIN_ALLOW_THREADS
        errno = 0;
        cd = dir == ENCODE ? icv_open(self->code, "UTF-8", flags)
                           : icv_open("UTF-8", self->code, flags);
        error = errno;
        Py_END_ALLOW_THREADS
        if (cd == NULL) {
            if (error == ENOMEM)
                PyErr_NoMemory();
            else
                PyErr_Format(PyExc_LookupError, "no conversion from %s to %s: %s",
                             dir == ENCODE ? "UTF-8" : self->code,
                             dir == ENCODE ? self->code : "UTF-8", icv_strerror(error));
            return NULL;
        }
    }
    icv_convert(cd, NULL, NULL, NULL, NULL);
    return cd;
}

static void give_back(Codec *self, enum direction dir, int h, icv_t *cd)
{
    int slot = h == H_PYTHON ? H_STRICT : h;
    icv_t *expected = NULL;
    if (!atomic_compare_exchange_strong(&self->idle[dir][slot], &expected, cd))
        icv_close(cd);
}

/* A codec's conversion, taken on first need: a call that the tables serve
 * alone never touches one. */
typedef struct {
    Codec *self;
    enum direction dir;
    int h;
    icv_t *cd;
} lazy_conv;

static icv_t *conv_get(lazy_conv *l)
{
    if (l->cd == NULL)
        l->cd = take(l->self, l->dir, l->h);
    return l->cd;
}

static void conv_release(lazy_conv *l)
{
    if (l->cd != NULL)
        give_back(l->self, l->dir, l->h, l->cd);
    l->cd = NULL;
}

/* The lookup tables, or NULL while they are not ready (the module serves). */
static const encode_table *encode_map_of(Codec *self)
{
    if (!self->direct)
        return NULL;
    int state = atomic_load(&self->encode_state);
    if (state == TABLE_READY)
        return self->encode_map;
    int expected = TABLE_NONE;
    if (!atomic_compare_exchange_strong(&self->encode_state, &expected, TABLE_BUILDING))
        return NULL;
    encode_table *t = PyMem_RawMalloc(sizeof *t);
    icv_t *cd = t != NULL ? take(self, ENCODE, H_STRICT) : NULL;
    if (cd == NULL) {
        PyErr_Clear();
        PyMem_RawFree(t);
        atomic_store(&self->encode_state, TABLE_NONE);
        return NULL;
    }
    build_encode_table(cd, t);
    give_back(self, ENCODE, H_STRICT, cd);
    self->encode_map = t;
    atomic_store(&self->encode_state, TABLE_READY);
    return t;
}

static const decode_table *decode_map_of(Codec *self)
{
    if (!self->direct)
        return NULL;
    int state = atomic_load(&self->decode_state);
    if (state == TABLE_READY)
        return self->decode_map;
    int expected = TABLE_NONE;
    if (!atomic_compare_exchange_strong(&self->decode_state, &expected, TABLE_BUILDING))
        return NULL;
    decode_table *t = PyMem_RawMalloc(sizeof *t);
    icv_t *cd = t != NULL ? take(self, DECODE, H_STRICT) : NULL;
    if (cd == NULL) {
        PyErr_Clear();
        PyMem_RawFree(t);
        atomic_store(&self->decode_state, TABLE_NONE);
        return NULL;
    }
    build_decode_table(cd, t);
    give_back(self, DECODE, H_STRICT, cd);
    self->decode_map = t;
    atomic_store(&self->decode_state, TABLE_READY);
    return t;
}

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

static void out_init(bytes_out *o)
{
    o->bytes = NULL;
    o->base = o->stack;
    o->size = STACK_OUT;
    o->used = 0;
}

static int out_reserve(bytes_out *o, Py_ssize_t more)
{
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

static int out_append(bytes_out *o, const char *data, Py_ssize_t n)
{
    if (out_reserve(o, n) < 0)
        return -1;
    memcpy(o->base + o->used, data, (size_t)n);
    o->used += n;
    return 0;
}

static PyObject *out_finish(bytes_out *o)
{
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
static size_t convert_into(icv_t *cd, const char **in, size_t *inleft, bytes_out *o, int *error)
{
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

static inline int put_utf8(unsigned char *p, Py_UCS4 c)
{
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
static const char *own_utf8(PyObject *text, Py_ssize_t *len)
{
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

static Py_ssize_t chars_in_utf8(const char *p, Py_ssize_t n)
{
    Py_ssize_t count = 0;
    for (Py_ssize_t i = 0; i < n; i++)
        count += ((unsigned char)p[i] & 0xC0) != 0x80;
    return count;
}

typedef enum { PASS_DONE, PASS_TROUBLE, PASS_FAILED } pass_result;

/* text[start:end) through the module, turned into UTF-8 a chunk at a time. */
static pass_result module_pass(icv_t *cd, PyObject *text, Py_ssize_t start, Py_ssize_t end,
                               int tolerant, bytes_out *o, Py_ssize_t *bad)
{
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
#define DIRECT_RUN(TYPE, ASCII_STEP, LIMIT)                                                \
    do {                                                                                   \
        const TYPE *s = (const TYPE *)data;                                                \
        while (i < (LIMIT)) {                                                              \
            Py_UCS4 c = s[i];                                                              \
            unsigned v = c < 0x10000 ? t->code[c] : 0;                                     \
            if (v > 0x100) {                                                               \
                uint16_t pair = (uint16_t)((v >> 8) | (v << 8));                           \
                memcpy(p, &pair, 2);                                                       \
                p += 2;                                                                    \
                i++;                                                                       \
                continue;                                                                  \
            }                                                                              \
            if (v == 0)                                                                    \
                break;                                                                     \
            *p++ = (unsigned char)(v - 1);                                                 \
            i++;                                                                           \
            if (c < 0x80 && ascii) {                                                       \
                ASCII_STEP                                                                 \
            }                                                                              \
        }                                                                                  \
    } while (0)

/* After an ASCII character: the ASCII that follows, eight (UCS1) or four
 * (UCS2) characters at once. */
#define ASCII_STEP_UCS1                                                                    \
    while (block_end - i >= 8) {                                                           \
        uint64_t w;                                                                        \
        memcpy(&w, s + i, 8);                                                              \
        if ((w & 0x8080808080808080u) != 0)                                                \
            break;                                                                         \
        memcpy(p, &w, 8);                                                                  \
        p += 8;                                                                            \
        i += 8;                                                                            \
    }
#define ASCII_STEP_UCS2                                                                    \
    while (block_end - i >= 4) {                                                           \
        uint64_t w;                                                                        \
        memcpy(&w, s + i, 8);                                                              \
        if ((w & 0xFF80FF80FF80FF80u) != 0)                                                \
            break;                                                                         \
        p[0] = (unsigned char)w;                                                           \
        p[1] = (unsigned char)(w >> 16);                                                   \
        p[2] = (unsigned char)(w >> 32);                                                   \
        p[3] = (unsigned char)(w >> 48);                                                   \
        p += 4;                                                                            \
        i += 4;                                                                            \
    }

/* UCS2, the form of Chinese text, in groups of eight characters: eight ASCII
 * ones at once, or each of the eight without a branch between one-byte and
 * two-byte codes (two bytes stored either way, the room is there). Text
 * that changes between ASCII and Chinese every few characters costs no
 * mispredicted branches this way. Returns where it stopped. */
static Py_ssize_t direct_run_ucs2(const encode_table *t, const Py_UCS2 *s, Py_ssize_t i,
                                  Py_ssize_t end, unsigned char **out)
{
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

static pass_result direct_pass(lazy_conv *conv, const encode_table *t, PyObject *text, Py_ssize_t start,
                               Py_ssize_t end, int tolerant, bytes_out *o, Py_ssize_t *bad)
{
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
        }
        else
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
                               Py_ssize_t *bad)
{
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

static int flush_into(icv_t *cd, bytes_out *o)
{
    int error;
    convert_into(cd, NULL, NULL, o, &error);
    return error < 0 ? -1 : 0;
}

/* ---- errors ---- */

/* Asks the handler about `exc`; returns the replacement (str, or bytes when
 * `bytes_ok`) and sets *next to where to go on. */
static PyObject *call_handler(PyObject *handler, PyObject *exc, Py_ssize_t len, int bytes_ok,
                              Py_ssize_t *next)
{
    PyObject *answer = PyObject_CallOneArg(handler, exc);
    if (answer == NULL)
        return NULL;
    PyObject *replacement;
    Py_ssize_t pos;
    if (!PyTuple_Check(answer) || PyTuple_GET_SIZE(answer) != 2 ||
        !(PyUnicode_Check(PyTuple_GET_ITEM(answer, 0)) ||
          (bytes_ok && PyBytes_Check(PyTuple_GET_ITEM(answer, 0)))) ||
        !PyLong_Check(PyTuple_GET_ITEM(answer, 1))) {
        PyErr_SetString(PyExc_TypeError, bytes_ok
            ? "encoding error handler must return (str/bytes, int) tuple"
            : "decoding error handler must return (str, int) tuple");
        Py_DECREF(answer);
        return NULL;
    }
    pos = PyLong_AsSsize_t(PyTuple_GET_ITEM(answer, 1));
    if (pos == -1 && PyErr_Occurred()) {
        Py_DECREF(answer);
        return NULL;
    }
    if (pos < 0)
        pos += len;
    if (pos < 0 || pos > len) {
        PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", pos);
        Py_DECREF(answer);
        return NULL;
    }
    replacement = PyTuple_GET_ITEM(answer, 0);
    Py_INCREF(replacement);
    Py_DECREF(answer);
    *next = pos;
    return replacement;
}

/* ---- encoding ---- */

static PyObject *reason_of(Codec *self)
{
    return PyUnicode_FromFormat("character without an equivalent in %s", self->code);
}

/* Character by character from `start`: each character the module cannot
 * convert goes to the handler (or raises, for "strict"). */
static int encode_by_character(Codec *self, icv_t *cd, PyObject *text, Py_ssize_t start,
                               Py_ssize_t end, int h, const char *errors, bytes_out *o)
{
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
        PyObject *replacement = call_handler(handler, exc, len, 1, &next);
        if (replacement == NULL)
            goto done;
        int failed;
        if (PyBytes_Check(replacement)) {
            /* Raw bytes go after whatever the module still holds. */
            failed = flush_into(cd, o) < 0 ||
                     out_append(o, PyBytes_AS_STRING(replacement), PyBytes_GET_SIZE(replacement)) < 0;
        } else {
            Py_ssize_t rbad;
            lazy_conv same = {self, ENCODE, h, cd};
            pass_result r = encode_pass(&same, NULL, replacement, 0, PyUnicode_GET_LENGTH(replacement),
                                        0, o, &rbad);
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
static PyObject *encode_range(Codec *self, PyObject *text, Py_ssize_t end, PyObject *errors)
{
    const char *errors_name;
    int h = handler_of(errors, &errors_name);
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
    pass_result r = encode_pass(&conv, encode_map_of(self), text, 0, end, tolerant, &o, &bad);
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
static int holds_alone(Codec *self, Py_UCS4 c)
{
    if (c < 0x80)
        return 0;
    icv_t *cd = take(self, ENCODE, H_STRICT);
    if (cd == NULL)
        return -1;
    unsigned char buf[4];
    char out[16];
    const char *in = (const char *)buf;
    size_t inleft = (size_t)put_utf8(buf, c);
    char *outp = out;
    size_t room = sizeof out;
    size_t result = icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    give_back(self, ENCODE, H_STRICT, cd);
    return result == 0 && inleft == 0 && outp == out;
}

/* ---- decoding ---- */

/* Appends the module's UTF-8 output to the writer. */
static int write_utf8(_PyUnicodeWriter *w, const char *p, Py_ssize_t n)
{
    if (n == 0)
        return 0;
    PyObject *piece = PyUnicode_DecodeUTF8(p, n, "surrogatepass");
    if (piece == NULL)
        return -1;
    int r = _PyUnicodeWriter_WriteStr(w, piece);
    Py_DECREF(piece);
    return r;
}

/* Characters read through the table, gathered before they go to the writer
 * in the writer's own form. */
#define CHAR_BLOCK 4096
typedef struct {
    Py_UCS2 c[CHAR_BLOCK];
    Py_ssize_t n;
    Py_UCS4 max;
} char_block;

static int block_flush(char_block *b, _PyUnicodeWriter *w)
{
    if (b->n == 0)
        return 0;
    if (_PyUnicodeWriter_Prepare(w, b->n, b->max) < 0)
        return -1;
    Py_ssize_t at = w->pos;
    if (w->kind == PyUnicode_1BYTE_KIND) {
        Py_UCS1 *d = (Py_UCS1 *)w->data + at;
        for (Py_ssize_t i = 0; i < b->n; i++)
            d[i] = (Py_UCS1)b->c[i];
    } else if (w->kind == PyUnicode_2BYTE_KIND) {
        memcpy((Py_UCS2 *)w->data + at, b->c, (size_t)b->n * sizeof(Py_UCS2));
    } else {
        Py_UCS4 *d = (Py_UCS4 *)w->data + at;
        for (Py_ssize_t i = 0; i < b->n; i++)
            d[i] = b->c[i];
    }
    w->pos += b->n;
    b->n = 0;
    b->max = 0;
    return 0;
}

/* Reads codes through the table from `pos` until one the table lacks;
 * returns where it stopped, or -1 with an exception set. */
static Py_ssize_t direct_decode(const decode_table *t, const unsigned char *d, Py_ssize_t pos,
                                Py_ssize_t len, char_block *b, _PyUnicodeWriter *w)
{
    for (;;) {
        if (b->n > CHAR_BLOCK - 8 && block_flush(b, w) < 0)
            return -1;
        Py_ssize_t limit = pos + (CHAR_BLOCK - b->n);
        if (limit > len)
            limit = len;
        Py_UCS2 *c = b->c + b->n;
        Py_UCS4 max = b->max;
        /* `max` gathers the characters' bits: below 0x80 or 0x100 exactly
         * when all of them are, which is all the writer asks. */
        while (pos < limit) {
            /* A two-byte code first: the table has none for a lead that is
             * a one-byte code itself, so the order changes nothing. */
            unsigned lead = d[pos];
            unsigned row = lead - 0x81;
            if (row < PAIR_LEADS && pos + 1 < len) {
                unsigned col = (unsigned)d[pos + 1] - 0x40;
                Py_UCS2 u = col < PAIR_TRAILS ? t->pair[row * PAIR_TRAILS + col] : 0;
                if (u != 0) {
                    *c++ = u;
                    max |= u;
                    pos += 2;
                    continue;
                }
            }
            int32_t one = t->single[lead];
            if (one < 0)
                break;
            *c++ = (Py_UCS2)one;
            max |= (Py_UCS4)one;
            pos++;
            /* After an ASCII byte, the ASCII that follows, eight at once:
             * bytes 01..7F, no high bit and no zero byte. */
            while (one < 0x80 && t->ascii_identity && limit - pos >= 8) {
                uint64_t word;
                memcpy(&word, d + pos, 8);
                if ((word & 0x8080808080808080u) != 0 ||
                    ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0)
                    break;
                for (int k = 0; k < 8; k++)
                    c[k] = d[pos + k];
                c += 8;
                pos += 8;
                max |= 0x7F;
            }
        }
        b->n = c - b->c;
        b->max = max;
        if (pos >= len || pos < limit)
            return pos;
    }
}

/* How many bytes from `at` the module takes as one illegal sequence: with
 * room for one replacement only, the replacing conversion stops after it. */
static Py_ssize_t illegal_length(Codec *self, const char *data, Py_ssize_t len, Py_ssize_t at)
{
    icv_t *cd = take(self, DECODE, H_REPLACE);
    if (cd == NULL)
        return -1;
    char out[16];
    char *outp = out;
    size_t room = sizeof out;
    const char *in = "\xff";
    size_t inleft = 1;
    icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    size_t replacement = sizeof out - room;
    icv_convert(cd, NULL, NULL, NULL, NULL);
    in = data + at;
    inleft = (size_t)(len - at < 16 ? len - at : 16);
    outp = out;
    room = replacement;
    icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    give_back(self, DECODE, H_REPLACE, cd);
    Py_ssize_t taken = in - (data + at);
    return taken > 0 ? taken : 1;
}

/* What the module writes for illegal input `data[0:n)` under handler `h`. */
static int end_as_module_does(Codec *self, _PyUnicodeWriter *w, const char *data, Py_ssize_t n,
                              int h)
{
    if (h == H_IGNORE)
        return 0;
    if (h == H_HEXESCAPE) {
        for (Py_ssize_t i = 0; i < n; i++) {
            char escape[8];
            snprintf(escape, sizeof escape, "IL--%02X", (unsigned char)data[i]);
            if (_PyUnicodeWriter_WriteASCIIString(w, escape, 6) < 0)
                return -1;
        }
        return 0;
    }
    icv_t *cd = take(self, DECODE, H_REPLACE);
    if (cd == NULL)
        return -1;
    char out[16];
    char *outp = out;
    size_t room = sizeof out;
    const char *in = "\xff";
    size_t inleft = 1;
    icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    give_back(self, DECODE, H_REPLACE, cd);
    return write_utf8(w, out, outp - out);
}

static PyObject *decode_bytes(Codec *self, const char *data, Py_ssize_t len, PyObject *errors,
                              int final, Py_ssize_t *consumed)
{
    const char *errors_name;
    int h = handler_of(errors, &errors_name);
    if (h < 0)
        return NULL;
    lazy_conv conv = {self, DECODE, h, NULL};
    icv_t *cd = NULL;
    _PyUnicodeWriter w;
    _PyUnicodeWriter_Init(&w);
    if (len > DECODE_ROOM / 2) {
        w.overallocate = 1;
        w.min_length = len / 2;
    }
    PyObject *handler = NULL, *exc = NULL, *result = NULL;
    const decode_table *table = decode_map_of(self);
    char_block block_space;
    char_block *block = table != NULL ? &block_space : NULL;
    block_space.n = 0;
    block_space.max = 0;
    char room_buf[DECODE_ROOM];
    Py_ssize_t pos = 0;
    int whole = 0; /* the next module call takes the rest of the input */
    while (pos < len) {
        Py_ssize_t limit = len;
        if (block != NULL && !whole) {
            pos = direct_decode(table, (const unsigned char *)data, pos, len, block, &w);
            if (pos < 0)
                goto done;
            if (pos >= len)
                break;
            limit = len - pos > 16 ? pos + 16 : len;
            if (block_flush(block, &w) < 0)
                goto done;
        }
        whole = 0;
        if (cd == NULL && (cd = conv_get(&conv)) == NULL)
            goto done;
        const char *in = data + pos;
        size_t inleft = (size_t)(limit - pos);
        char *out = room_buf;
        size_t room = sizeof room_buf;
        errno = 0;
        size_t r = icv_convert(cd, (char **)&in, &inleft, &out, &room);
        int error = r == CONVERT_FAILED ? errno : 0;
        Py_ssize_t before = pos;
        pos = in - data;
        if (write_utf8(&w, room_buf, out - room_buf) < 0)
            goto done;
        if (error == 0 || error == E2BIG)
            continue;
        if (error == EINVAL && limit < len) {
            /* Cut by the stretch, not by the text. */
            whole = pos == before;
            continue;
        }
        if (error == EINVAL && !final)
            break;
        if (error != EINVAL && error != EILSEQ) {
            PyErr_Format(PyExc_OSError, "%s: %s", self->code, icv_strerror(error));
            goto done;
        }
        Py_ssize_t end = len;
        const char *reason = "incomplete multibyte sequence";
        if (error == EINVAL && (h == H_IGNORE || h == H_REPLACE || h == H_HEXESCAPE)) {
            /* The module's handling, for a sequence that the text's end cut off. */
            if (end_as_module_does(self, &w, data + pos, len - pos, h) < 0)
                goto done;
            pos = len;
            break;
        }
        if (error == EILSEQ) {
            Py_ssize_t n = illegal_length(self, data, len, pos);
            if (n < 0)
                goto done;
            end = pos + n;
            reason = "illegal multibyte sequence";
        }
        if (exc == NULL) {
            exc = PyUnicodeDecodeError_Create(PyUnicode_AsUTF8(self->name), data, len, pos, end,
                                              reason);
            if (exc == NULL)
                goto done;
        } else if (PyUnicodeDecodeError_SetStart(exc, pos) < 0 ||
                   PyUnicodeDecodeError_SetEnd(exc, end) < 0 ||
                   PyUnicodeDecodeError_SetReason(exc, reason) < 0) {
            goto done;
        }
        if (h != H_PYTHON) {
            PyErr_SetObject(PyExc_UnicodeDecodeError, exc);
            goto done;
        }
        if (handler == NULL && (handler = PyCodec_LookupError(errors_name)) == NULL)
            goto done;
        Py_ssize_t next;
        PyObject *replacement = call_handler(handler, exc, len, 0, &next);
        if (replacement == NULL)
            goto done;
        int failed = _PyUnicodeWriter_WriteStr(&w, replacement) < 0;
        Py_DECREF(replacement);
        if (failed)
            goto done;
        icv_convert(cd, NULL, NULL, NULL, NULL);
        pos = next;
    }
    if (final && cd != NULL) {
        char *out = room_buf;
        size_t room = sizeof room_buf;
        icv_convert(cd, NULL, NULL, &out, &room);
        if (write_utf8(&w, room_buf, out - room_buf) < 0)
            goto done;
    }
    if (block != NULL && block_flush(block, &w) < 0)
        goto done;
    *consumed = pos;
    result = _PyUnicodeWriter_Finish(&w);
done:
    if (result == NULL)
        _PyUnicodeWriter_Dealloc(&w);
    Py_XDECREF(handler);
    Py_XDECREF(exc);
    conv_release(&conv);
    return result;
}

/* ---- arguments ---- */

/* Positional or keyword arguments named in `names`, at most `count`, the
 * first required. */
static int take_args(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                     const char *const *names, int count, PyObject **values)
{
    for (int i = 0; i < count; i++)
        values[i] = NULL;
    if (kwnames == NULL && nargs >= 1 && nargs <= count) {
        for (Py_ssize_t i = 0; i < nargs; i++)
            values[i] = args[i];
        return 0;
    }
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "takes at most %d arguments (%zd given)", count, nargs);
        return -1;
    }
    for (Py_ssize_t i = 0; i < nargs; i++)
        values[i] = args[i];
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; k++) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        int found = 0;
        for (int i = 0; i < count && !found; i++) {
            if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) {
                if (values[i] != NULL) {
                    PyErr_Format(PyExc_TypeError, "argument %s given twice", names[i]);
                    return -1;
                }
                values[i] = args[nargs + k];
                found = 1;
            }
        }
        if (!found) {
            PyErr_Format(PyExc_TypeError, "unexpected keyword argument %R", key);
            return -1;
        }
    }
    if (values[0] == NULL) {
        PyErr_Format(PyExc_TypeError, "missing argument %s", names[0]);
        return -1;
    }
    return 0;
}

static int ready(Codec *self)
{
    if (self->name == NULL) {
        PyErr_SetString(PyExc_TypeError, "Codec not initialised");
        return -1;
    }
    return 0;
}

static int text_arg(PyObject *text)
{
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "expected str, not %.100s", Py_TYPE(text)->tp_name);
        return -1;
    }
    return 0;
}

static int final_arg(PyObject *value)
{
    return value == NULL ? 0 : PyObject_IsTrue(value);
}

/* (value, n), taking the reference to `value`. */
static PyObject *pair_of(PyObject *value, Py_ssize_t n)
{
    PyObject *count = PyLong_FromSsize_t(n);
    PyObject *pair = count != NULL ? PyTuple_New(2) : NULL;
    if (pair == NULL) {
        Py_DECREF(value);
        Py_XDECREF(count);
        return NULL;
    }
    PyTuple_SET_ITEM(pair, 0, value);
    PyTuple_SET_ITEM(pair, 1, count);
    return pair;
}

/* ---- methods ---- */

static PyObject *Codec_encode(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kwnames)
{
    if (ready(self) < 0)
        return NULL;
    static const char *const names[] = {"input", "errors"};
    PyObject *v[2];
    if (take_args(args, nargs, kwnames, names, 2, v) < 0 || text_arg(v[0]) < 0)
        return NULL;
    Py_ssize_t len = PyUnicode_GET_LENGTH(v[0]);
    PyObject *out = encode_range(self, v[0], len, v[1]);
    if (out == NULL)
        return NULL;
    return pair_of(out, len);
}

PyDoc_STRVAR(encode_part_doc,
"encode_part(text, errors='strict', final=False) -> (bytes, held)\n\n"
"Encodes text[:held]; when not final, a last character that may compose\n"
"with what follows is held back (held < len(text)).");

static PyObject *Codec_encode_part(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames)
{
    if (ready(self) < 0)
        return NULL;
    static const char *const names[] = {"input", "errors", "final"};
    PyObject *v[3];
    if (take_args(args, nargs, kwnames, names, 3, v) < 0 || text_arg(v[0]) < 0)
        return NULL;
    int final = final_arg(v[2]);
    if (final < 0)
        return NULL;
    Py_ssize_t end = PyUnicode_GET_LENGTH(v[0]);
    if (!final && end > 0) {
        int held = holds_alone(self, PyUnicode_READ_CHAR(v[0], end - 1));
        if (held < 0)
            return NULL;
        end -= held;
    }
    PyObject *out = encode_range(self, v[0], end, v[1]);
    if (out == NULL)
        return NULL;
    return pair_of(out, end);
}

static PyObject *decode_args(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                             PyObject *kwnames, int partial)
{
    if (ready(self) < 0)
        return NULL;
    static const char *const names[] = {"input", "errors", "final"};
    PyObject *v[3];
    if (take_args(args, nargs, kwnames, names, partial ? 3 : 2, v) < 0)
        return NULL;
    int final = partial ? final_arg(v[2]) : 1;
    if (final < 0)
        return NULL;
    Py_buffer view;
    if (PyObject_GetBuffer(v[0], &view, PyBUF_SIMPLE) < 0)
        return NULL;
    Py_ssize_t consumed = 0;
    PyObject *text = decode_bytes(self, (const char *)view.buf, view.len, v[1], final, &consumed);
    Py_ssize_t len = view.len;
    PyBuffer_Release(&view);
    if (text == NULL)
        return NULL;
    return pair_of(text, partial ? consumed : len);
}

static PyObject *Codec_decode(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kwnames)
{
    return decode_args(self, args, nargs, kwnames, 0);
}

PyDoc_STRVAR(decode_part_doc,
"decode_part(data, errors='strict', final=False) -> (str, consumed)\n\n"
"Decodes data; when not final, a sequence cut off at the end is left\n"
"unconsumed.");

static PyObject *Codec_decode_part(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames)
{
    return decode_args(self, args, nargs, kwnames, 1);
}

static PyObject *Codec_can(Codec *self, PyObject *direction)
{
    if (ready(self) < 0)
        return NULL;
    long dir = PyLong_AsLong(direction);
    if (dir == -1 && PyErr_Occurred())
        return NULL;
    if (dir != ENCODE && dir != DECODE) {
        PyErr_SetString(PyExc_ValueError, "direction must be 0 (encode) or 1 (decode)");
        return NULL;
    }
    icv_t *cd = take(self, (enum direction)dir, H_STRICT);
    if (cd == NULL) {
        if (!PyErr_ExceptionMatches(PyExc_LookupError))
            return NULL;
        PyErr_Clear();
        Py_RETURN_FALSE;
    }
    give_back(self, (enum direction)dir, H_STRICT, cd);
    Py_RETURN_TRUE;
}

static PyMethodDef Codec_methods[] = {
    {"encode", (PyCFunction)(void (*)(void))Codec_encode, METH_FASTCALL | METH_KEYWORDS,
     "encode(input, errors='strict') -> (bytes, length consumed)"},
    {"decode", (PyCFunction)(void (*)(void))Codec_decode, METH_FASTCALL | METH_KEYWORDS,
     "decode(input, errors='strict') -> (str, length consumed)"},
    {"encode_part", (PyCFunction)(void (*)(void))Codec_encode_part, METH_FASTCALL | METH_KEYWORDS,
     encode_part_doc},
    {"decode_part", (PyCFunction)(void (*)(void))Codec_decode_part, METH_FASTCALL | METH_KEYWORDS,
     decode_part_doc},
    {"can", (PyCFunction)Codec_can, METH_O,
     "can(direction) -> whether the conversion is installed (0 encode, 1 decode)"},
    {NULL, NULL, 0, NULL},
};

static int Codec_init(Codec *self, PyObject *args, PyObject *kwds)
{
    static char *keywords[] = {"name", "code", "direct", NULL};
    PyObject *name;
    const char *code;
    Py_ssize_t code_len;
    int direct = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "Us#|p", keywords, &name, &code, &code_len,
                                     &direct))
        return -1;
    if (self->name != NULL) {
        PyErr_SetString(PyExc_TypeError, "Codec already initialised");
        return -1;
    }
    self->direct = direct;
    if (code_len == 0 || (size_t)code_len >= sizeof self->code || strlen(code) != (size_t)code_len) {
        PyErr_SetString(PyExc_ValueError, "code set name empty, too long or with a null character");
        return -1;
    }
    Py_INCREF(name);
    Py_XSETREF(self->name, name);
    memcpy(self->code, code, (size_t)code_len + 1);
    return 0;
}

static void Codec_dealloc(Codec *self)
{
    for (int d = 0; d < 2; d++)
        for (int h = 0; h < H_COUNT; h++) {
            icv_t *cd = atomic_exchange(&self->idle[d][h], NULL);
            if (cd != NULL)
                icv_close(cd);
        }
    PyMem_RawFree(self->encode_map);
    PyMem_RawFree(self->decode_map);
    Py_XDECREF(self->name);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *Codec_get_name(Codec *self, void *closure)
{
    (void)closure;
    return Py_NewRef(self->name);
}

static PyObject *Codec_get_code(Codec *self, void *closure)
{
    (void)closure;
    return PyUnicode_FromString(self->code);
}

static PyGetSetDef Codec_getset[] = {
    {"name", (getter)Codec_get_name, NULL, "the codec's name", NULL},
    {"code", (getter)Codec_get_code, NULL, "the code set as libicv names it", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject CodecType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "icv_codecs._icv.Codec",
    .tp_doc = PyDoc_STR("Codec(name, code): conversions between str and one code set"),
    .tp_basicsize = sizeof(Codec),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)Codec_init,
    .tp_dealloc = (destructor)Codec_dealloc,
    .tp_methods = Codec_methods,
    .tp_getset = Codec_getset,
};

/* ---- module functions ---- */

static int collect_conversion(const char *from, const char *to, const char *path, void *context)
{
    (void)path;
    PyObject *pair = Py_BuildValue("(ss)", from, to);
    if (pair == NULL)
        return 1;
    int r = PyList_Append((PyObject *)context, pair);
    Py_DECREF(pair);
    return r < 0 ? 1 : 0;
}

static PyObject *installed_conversions(PyObject *module, PyObject *unused)
{
    (void)module;
    (void)unused;
    PyObject *list = PyList_New(0);
    if (list == NULL)
        return NULL;
    errno = 0;
    if (icv_list(collect_conversion, list) < 0 && !PyErr_Occurred())
        PyErr_NoMemory();
    if (PyErr_Occurred()) {
        Py_DECREF(list);
        return NULL;
    }
    return list;
}

static PyMethodDef module_methods[] = {
    {"installed_conversions", installed_conversions, METH_NOARGS,
     "installed_conversions() -> [(from, to)], the canonical names of the installed modules"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "icv_codecs._icv", "Conversions through libicv.", -1, module_methods,
    NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__icv(void)
{
    if (PyType_Ready(&CodecType) < 0)
        return NULL;
    for (int h = 0; h < H_PYTHON; h++)
        if (handler_names[h] == NULL &&
            (handler_names[h] = PyUnicode_InternFromString(module_handlers[h])) == NULL)
            return NULL;
    PyObject *module = PyModule_Create(&module_def);
    if (module == NULL)
        return NULL;
    Py_INCREF(&CodecType);
    if (PyModule_AddObject(module, "Codec", (PyObject *)&CodecType) < 0) {
        Py_DECREF(&CodecType);
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
