/* Error handler names, the conversions a codec keeps, its lookup tables,
 * and the call of a handler of Python's own. */
#include "codec_state.h"

#include <errno.h>
#include <string.h>

/* The order must follow enum handler, because an index found here is returned as the H_ value. */
static const char *const module_handlers[] = {"strict", "ignore", "replace", "translit",
                                              "hexescape"};
/* H_PYTHON has no entry of its own: codec_take turns it into H_STRICT before indexing. */
static const int encode_flags[H_COUNT] = {
    [H_STRICT] = ICV_NON_ID_SKIP,
    [H_IGNORE] = ICV_NON_ID_SKIP | ICV_ILLEGAL_SKIP,
    [H_REPLACE] = ICV_SUBST_INVALID,
    [H_TRANSLIT] = ICV_NON_ID_TRANSLIT,
    [H_HEXESCAPE] = ICV_NON_ID_TO_HEX | ICV_ILLEGAL_TO_HEX,
};
/* Strict and translit set no flag, so illegal input comes back as an error for codec_decode_bytes
   to raise. */
static const int decode_flags[H_COUNT] = {
    [H_STRICT] = 0,   [H_IGNORE] = ICV_ILLEGAL_SKIP,      [H_REPLACE] = ICV_SUBST_INVALID,
    [H_TRANSLIT] = 0, [H_HEXESCAPE] = ICV_ILLEGAL_TO_HEX,
};

/* ---- error handler names ---- */

/* The module handlers' names as interned strings: a caller's literal is
 * usually the same object. */
static PyObject *handler_names[H_PYTHON];

/* Names already made are kept, so a repeated call fills just the gaps. The references are held for
   the life of the process. */
int codec_init_handler_names(void) {
    for (int h = 0; h < H_PYTHON; h++)
        if (handler_names[h] == NULL &&
            (handler_names[h] = PyUnicode_InternFromString(module_handlers[h])) == NULL)
            return -1;
    return 0;
}

int codec_handler_of(PyObject *errors, const char **name) {
    *name = "strict";
    if (errors == NULL || errors == Py_None)
        return H_STRICT;
    /* Comparing pointers settles the usual case without reading the string; an equal string that
       is another object is found by strcmp below. */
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
    /* The name goes on as a C string, so "strict\0x" would otherwise pass for "strict". */
    if ((Py_ssize_t)strlen(text) != len) {
        PyErr_SetString(PyExc_ValueError, "embedded null character in errors");
        return -1;
    }
    *name = text;
    for (int h = 0; h < H_PYTHON; h++)
        if (strcmp(text, module_handlers[h]) == 0)
            return h;
    /* An unknown name is not an error yet; it is looked up when a handler is first needed. `*name`
       then points into the UTF-8 form cached in `errors`, so it is valid only while that object
       lives. */
    return H_PYTHON;
}

/* ---- the conversions a codec keeps ---- */

icv_t *codec_take(Codec *self, enum direction dir, int h) {
    int slot = h == H_PYTHON ? H_STRICT : h;
    /* The exchange empties the slot in one step, so two calls can never hold the same conversion. */
    icv_t *cd = atomic_exchange(&self->idle[dir][slot], NULL);
    if (cd == NULL) {
        int flags = dir == ENCODE ? encode_flags[slot] : decode_flags[slot];
        int error;
        /* Other Python threads may run during the open, so no Python object may be touched until
           the lock is back. */
        Py_BEGIN_ALLOW_THREADS errno = 0;
        cd = dir == ENCODE ? icv_open(self->code, "UTF-8", flags)
                           : icv_open("UTF-8", self->code, flags);
        /* Saved at once, since taking the lock back may change errno. */
        error = errno;
        Py_END_ALLOW_THREADS if (cd == NULL) {
            if (error == ENOMEM)
                PyErr_NoMemory();
            else
                PyErr_Format(PyExc_LookupError, "no conversion from %s to %s: %s",
                             dir == ENCODE ? "UTF-8" : self->code,
                             dir == ENCODE ? self->code : "UTF-8", icv_strerror(error));
            return NULL;
        }
    }
    /* A kept conversion may have stopped in the middle of a text; this returns it to its initial
       state. */
    icv_convert(cd, NULL, NULL, NULL, NULL);
    return cd;
}

/* The caller gives up `cd` here. If two calls overlapped, the first to return fills the slot and
   the second finds it occupied and closes its own. */
void codec_give_back(Codec *self, enum direction dir, int h, icv_t *cd) {
    int slot = h == H_PYTHON ? H_STRICT : h;
    icv_t *expected = NULL;
    if (!atomic_compare_exchange_strong(&self->idle[dir][slot], &expected, cd))
        icv_close(cd);
}

/* On failure `cd` stays NULL with an exception set, and a later call would try again. */
icv_t *conv_get(lazy_conv *l) {
    if (l->cd == NULL)
        l->cd = codec_take(l->self, l->dir, l->h);
    return l->cd;
}

void conv_release(lazy_conv *l) {
    if (l->cd != NULL)
        codec_give_back(l->self, l->dir, l->h, l->cd);
    /* Clearing the pointer makes a second release harmless. */
    l->cd = NULL;
}

/* The lookup tables, or NULL while they are not ready (the module serves). */
const encode_table *codec_encode_map(Codec *self) {
    if (!self->direct)
        return NULL;
    int state = atomic_load(&self->encode_state);
    if (state == TABLE_READY)
        return self->encode_map;
    int expected = TABLE_NONE;
    /* One caller moves the state from NONE to BUILDING; the others get NULL and convert through
       the module instead of waiting. */
    if (!atomic_compare_exchange_strong(&self->encode_state, &expected, TABLE_BUILDING))
        return NULL;
    encode_table *t = PyMem_RawMalloc(sizeof *t);
    icv_t *cd = t != NULL ? codec_take(self, ENCODE, H_STRICT) : NULL;
    if (cd == NULL) {
        /* A table is only a shortcut, so the failure is not reported. Going back to TABLE_NONE
           lets a later call try again. */
        PyErr_Clear();
        PyMem_RawFree(t);
        atomic_store(&self->encode_state, TABLE_NONE);
        return NULL;
    }
    build_encode_table(cd, t);
    codec_give_back(self, ENCODE, H_STRICT, cd);
    /* The pointer must be stored before the state becomes READY, because readers that see READY
       use it without a further check. */
    self->encode_map = t;
    atomic_store(&self->encode_state, TABLE_READY);
    return t;
}

const decode_table *codec_decode_map(Codec *self) {
    if (!self->direct)
        return NULL;
    int state = atomic_load(&self->decode_state);
    if (state == TABLE_READY)
        return self->decode_map;
    int expected = TABLE_NONE;
    /* The same claim as for the encode table, with a state of its own, so each direction is built
       only when it is used. */
    if (!atomic_compare_exchange_strong(&self->decode_state, &expected, TABLE_BUILDING))
        return NULL;
    decode_table *t = PyMem_RawMalloc(sizeof *t);
    icv_t *cd = t != NULL ? codec_take(self, DECODE, H_STRICT) : NULL;
    if (cd == NULL) {
        PyErr_Clear();
        PyMem_RawFree(t);
        atomic_store(&self->decode_state, TABLE_NONE);
        return NULL;
    }
    build_decode_table(cd, t);
    codec_give_back(self, DECODE, H_STRICT, cd);
    self->decode_map = t;
    atomic_store(&self->decode_state, TABLE_READY);
    return t;
}

/* Asks the handler about `exc`; returns the replacement (str, or bytes when
 * `bytes_ok`) and sets *next to where to go on. */
PyObject *codec_call_handler(PyObject *handler, PyObject *exc, Py_ssize_t len, int bytes_ok,
                             Py_ssize_t *next) {
    PyObject *answer = PyObject_CallOneArg(handler, exc);
    if (answer == NULL)
        return NULL;
    PyObject *replacement;
    Py_ssize_t pos;
    /* All of the shape is checked before the items are used; `bytes_ok` admits bytes for encoding
       alone. */
    if (!PyTuple_Check(answer) || PyTuple_GET_SIZE(answer) != 2 ||
        !(PyUnicode_Check(PyTuple_GET_ITEM(answer, 0)) ||
          (bytes_ok && PyBytes_Check(PyTuple_GET_ITEM(answer, 0)))) ||
        !PyLong_Check(PyTuple_GET_ITEM(answer, 1))) {
        PyErr_SetString(PyExc_TypeError,
                        bytes_ok ? "encoding error handler must return (str/bytes, int) tuple"
                                 : "decoding error handler must return (str, int) tuple");
        Py_DECREF(answer);
        return NULL;
    }
    pos = PyLong_AsSsize_t(PyTuple_GET_ITEM(answer, 1));
    if (pos == -1 && PyErr_Occurred()) {
        Py_DECREF(answer);
        return NULL;
    }
    /* A negative position counts from the end, as in Python: with len 10, -3 becomes 7, while -12
       becomes -2 and is refused below. */
    if (pos < 0)
        pos += len;
    /* A position equal to `len` is allowed and ends the conversion. Nothing requires it to lie
       beyond the error, so a handler may send the conversion back. */
    if (pos < 0 || pos > len) {
        PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", pos);
        Py_DECREF(answer);
        return NULL;
    }
    replacement = PyTuple_GET_ITEM(answer, 0);
    /* The tuple owns the replacement, so a reference is taken before the tuple is released. */
    Py_INCREF(replacement);
    Py_DECREF(answer);
    *next = pos;
    return replacement;
}
