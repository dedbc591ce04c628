/* Decoding: the code set to str, through the lookup tables where they
 * serve and the module everywhere else. */
#include "codec_state.h"

#include <errno.h>
#include <string.h>

/* Output room of one decoding call, on the stack. */
#define DECODE_ROOM 16384

/* Appends the module's UTF-8 output to the writer. */
static int write_utf8(_PyUnicodeWriter *w, const char *p, Py_ssize_t n) {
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

static int block_flush(char_block *b, _PyUnicodeWriter *w) {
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
                                Py_ssize_t len, char_block *b, _PyUnicodeWriter *w) {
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
static Py_ssize_t illegal_length(Codec *self, const char *data, Py_ssize_t len, Py_ssize_t at) {
    icv_t *cd = codec_take(self, DECODE, H_REPLACE);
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
    codec_give_back(self, DECODE, H_REPLACE, cd);
    Py_ssize_t taken = in - (data + at);
    return taken > 0 ? taken : 1;
}

/* What the module writes for illegal input `data[0:n)` under handler `h`. */
static int end_as_module_does(Codec *self, _PyUnicodeWriter *w, const char *data, Py_ssize_t n,
                              int h) {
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
    icv_t *cd = codec_take(self, DECODE, H_REPLACE);
    if (cd == NULL)
        return -1;
    char out[16];
    char *outp = out;
    size_t room = sizeof out;
    const char *in = "\xff";
    size_t inleft = 1;
    icv_convert(cd, (char **)&in, &inleft, &outp, &room);
    codec_give_back(self, DECODE, H_REPLACE, cd);
    return write_utf8(w, out, outp - out);
}

PyObject *codec_decode_bytes(Codec *self, const char *data, Py_ssize_t len, PyObject *errors,
                             int final, Py_ssize_t *consumed) {
    const char *errors_name;
    int h = codec_handler_of(errors, &errors_name);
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
    const decode_table *table = codec_decode_map(self);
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
        PyObject *replacement = codec_call_handler(handler, exc, len, 0, &next);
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
