/*
 * The state of one codec of icv_codecs._icv and what its parts share.
 *
 * A Codec object serves one code set. For each direction and each error
 * handler that the module carries out it keeps one open conversion, taken by
 * one call at a time (an atomic exchange; a call that finds it taken opens a
 * fresh one) and reset at the start of every call. Handlers of Python's own
 * run on the strict conversion, which drops and counts characters without an
 * equivalent, so that a character-by-character pass finds each of them.
 */
#ifndef ICV_CODECS_CODEC_STATE_H
#define ICV_CODECS_CODEC_STATE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdatomic.h>

#include "direct_tables.h"
#include "icv.h"

#define CONVERT_FAILED ((size_t)-1)

enum handler { H_STRICT, H_IGNORE, H_REPLACE, H_TRANSLIT, H_HEXESCAPE, H_PYTHON, H_COUNT };

typedef struct {
    PyObject_HEAD PyObject *name; /* the codec's name, for errors */
    char code[64];                /* the code set as libicv names it */
    _Atomic(icv_t *) idle[2][H_COUNT];
    int direct; /* whether the lookup tables may stand in for the module */
    /* The tables: built once, on first use, by the call that claims them. */
    _Atomic int encode_state, decode_state; /* TABLE_NONE, TABLE_BUILDING, TABLE_READY */
    encode_table *encode_map;
    decode_table *decode_map;
} Codec;

enum { TABLE_NONE, TABLE_BUILDING, TABLE_READY };

enum direction { ENCODE, DECODE };

/* A codec's conversion, taken on first need: a call that the tables serve
 * alone never touches one. */
typedef struct {
    Codec *self;
    enum direction dir;
    int h;
    icv_t *cd;
} lazy_conv;

/* conversions.c */
int codec_init_handler_names(void);
int codec_handler_of(PyObject *errors, const char **name);
icv_t *codec_take(Codec *self, enum direction dir, int h);
void codec_give_back(Codec *self, enum direction dir, int h, icv_t *cd);
icv_t *conv_get(lazy_conv *l);
void conv_release(lazy_conv *l);
const encode_table *codec_encode_map(Codec *self);
const decode_table *codec_decode_map(Codec *self);
PyObject *codec_call_handler(PyObject *handler, PyObject *exc, Py_ssize_t len, int bytes_ok,
                             Py_ssize_t *next);

/* encode.c */
PyObject *codec_encode_range(Codec *self, PyObject *text, Py_ssize_t end, PyObject *errors);
int codec_holds_alone(Codec *self, Py_UCS4 c);

/* decode.c */
PyObject *codec_decode_bytes(Codec *self, const char *data, Py_ssize_t len, PyObject *errors,
                             int final, Py_ssize_t *consumed);

#endif
