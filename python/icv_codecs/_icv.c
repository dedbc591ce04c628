/*
 * icv_codecs._icv: the codecs' conversions, in C over libicv. This file
 * holds the Codec type, its methods' arguments and the module; the
 * conversions are in conversions.c, encode.c and decode.c.
 */
#include "codec_state.h"

#include <errno.h>
#include <string.h>

/* ---- arguments ---- */

/* Positional or keyword arguments named in `names`, at most `count`, the
 * first required. */
static int take_args(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                     const char *const *names, int count, PyObject **values) {
    /* Absent arguments stay NULL, which the duplicate check, the missing-argument check and the
       callers' defaults all rely on. */
    for (int i = 0; i < count; i++)
        values[i] = NULL;
    /* The common call, positional only and within the count, needs no name matching. Having at
       least one argument already fills the required first slot. The slots hold borrowed
       references, good for the length of the call. */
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
    /* In the fastcall convention the keyword values follow the positional ones in `args`, and
       `kwnames` holds just their names. For encode_part(x, final=True), nargs is 1 and "final"
       matches names[2], so values[2] becomes args[1 + 0]. */
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; k++) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        int found = 0;
        for (int i = 0; i < count && !found; i++) {
            if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) {
                /* The slot may have been filled by position: encode("a", input="b") ends here. */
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
    /* Reached without the first argument when the call is empty or names optional arguments alone. */
    if (values[0] == NULL) {
        PyErr_Format(PyExc_TypeError, "missing argument %s", names[0]);
        return -1;
    }
    return 0;
}

/* Memory from PyType_GenericNew is zeroed, so `name` stays NULL until Codec_init has accepted its
   arguments. An object made by __new__ alone, or whose __init__ failed, is stopped here before its
   empty code set name reaches libicv. */
static int ready(Codec *self) {
    if (self->name == NULL) {
        PyErr_SetString(PyExc_TypeError, "Codec not initialised");
        return -1;
    }
    return 0;
}

/* Has to run before PyUnicode_GET_LENGTH and PyUnicode_READ_CHAR, which do not check the type
   themselves. */
static int text_arg(PyObject *text) {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "expected str, not %.100s", Py_TYPE(text)->tp_name);
        return -1;
    }
    return 0;
}

/* An absent value counts as false. The truth test can run Python code and raise, so callers must
   check for -1 before using the result as a flag. */
static int final_arg(PyObject *value) {
    return value == NULL ? 0 : PyObject_IsTrue(value);
}

/* (value, n), taking the reference to `value`. */
static PyObject *pair_of(PyObject *value, Py_ssize_t n) {
    /* The reference to `value` is consumed on failure too, so callers return the result directly
       with no cleanup of their own. */
    PyObject *count = PyLong_FromSsize_t(n);
    PyObject *pair = count != NULL ? PyTuple_New(2) : NULL;
    if (pair == NULL) {
        Py_DECREF(value);
        Py_XDECREF(count);
        return NULL;
    }
    /* PyTuple_SET_ITEM takes over both references, so neither is released here. */
    PyTuple_SET_ITEM(pair, 0, value);
    PyTuple_SET_ITEM(pair, 1, count);
    return pair;
}

/* ---- methods ---- */

static PyObject *Codec_encode(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kwnames) {
    if (ready(self) < 0)
        return NULL;
    static const char *const names[] = {"input", "errors"};
    PyObject *v[2];
    if (take_args(args, nargs, kwnames, names, 2, v) < 0 || text_arg(v[0]) < 0)
        return NULL;
    Py_ssize_t len = PyUnicode_GET_LENGTH(v[0]);
    PyObject *out = codec_encode_range(self, v[0], len, v[1]);
    if (out == NULL)
        return NULL;
    /* The count is in characters of the input, not bytes of the output. */
    return pair_of(out, len);
}

PyDoc_STRVAR(encode_part_doc,
             "encode_part(text, errors='strict', final=False) -> (bytes, held)\n\n"
             "Encodes text[:held]; when not final, a last character that may compose\n"
             "with what follows is held back (held < len(text)).");

static PyObject *Codec_encode_part(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames) {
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
    /* With `final` set, or with empty text, nothing is held back; the length test also keeps end -
       1 from becoming -1. */
    if (!final && end > 0) {
        /* If "abc" ends in a character for which this gives 1, `end` drops from 3 to 2: two
           characters are encoded and the caller must pass the third again with the text that
           follows. */
        int held = codec_holds_alone(self, PyUnicode_READ_CHAR(v[0], end - 1));
        if (held < 0)
            return NULL;
        end -= held;
    }
    PyObject *out = codec_encode_range(self, v[0], end, v[1]);
    if (out == NULL)
        return NULL;
    return pair_of(out, end);
}

/* Serves both decode methods. `partial` decides whether a third argument is accepted, whether a
   cut-off sequence may remain, and which count is returned. */
static PyObject *decode_args(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                             PyObject *kwnames, int partial) {
    if (ready(self) < 0)
        return NULL;
    static const char *const names[] = {"input", "errors", "final"};
    PyObject *v[3];
    /* With a count of 2, the name "final" is not searched, so decode(data, final=True) raises
       TypeError. */
    if (take_args(args, nargs, kwnames, names, partial ? 3 : 2, v) < 0)
        return NULL;
    int final = partial ? final_arg(v[2]) : 1;
    if (final < 0)
        return NULL;
    Py_buffer view;
    /* Takes any object that offers contiguous bytes, such as bytes, bytearray or memoryview. The
       exported view keeps the memory in place during the conversion, even if an error handler runs
       Python code. */
    if (PyObject_GetBuffer(v[0], &view, PyBUF_SIMPLE) < 0)
        return NULL;
    Py_ssize_t consumed = 0;
    PyObject *text =
        codec_decode_bytes(self, (const char *)view.buf, view.len, v[1], final, &consumed);
    /* The length is saved first because the view must not be read after its release, and the
       release comes before the failure test so that both outcomes pass through it. */
    Py_ssize_t len = view.len;
    PyBuffer_Release(&view);
    if (text == NULL)
        return NULL;
    /* A partial call on five bytes whose last one starts an unfinished sequence reports 4, and the
       caller presents that byte again. A whole decode reports the full length. */
    return pair_of(text, partial ? consumed : len);
}

static PyObject *Codec_decode(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kwnames) {
    return decode_args(self, args, nargs, kwnames, 0);
}

PyDoc_STRVAR(decode_part_doc,
             "decode_part(data, errors='strict', final=False) -> (str, consumed)\n\n"
             "Decodes data; when not final, a sequence cut off at the end is left\n"
             "unconsumed.");

static PyObject *Codec_decode_part(Codec *self, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames) {
    return decode_args(self, args, nargs, kwnames, 1);
}

static PyObject *Codec_can(Codec *self, PyObject *direction) {
    if (ready(self) < 0)
        return NULL;
    long dir = PyLong_AsLong(direction);
    /* -1 is also a valid result of PyLong_AsLong, so the pending exception tells an error from a
       real -1, which the range check below rejects. */
    if (dir == -1 && PyErr_Occurred())
        return NULL;
    /* The value indexes arrays of two in codec_take, so it has to be checked before the cast. */
    if (dir != ENCODE && dir != DECODE) {
        PyErr_SetString(PyExc_ValueError, "direction must be 0 (encode) or 1 (decode)");
        return NULL;
    }
    /* Availability is tested by really obtaining the strict conversion, not by searching a list. */
    icv_t *cd = codec_take(self, (enum direction)dir, H_STRICT);
    if (cd == NULL) {
        /* A LookupError is the answer "no"; anything else, such as running out of memory, says
           nothing about availability and goes to the caller. */
        if (!PyErr_ExceptionMatches(PyExc_LookupError))
            return NULL;
        PyErr_Clear();
        Py_RETURN_FALSE;
    }
    codec_give_back(self, (enum direction)dir, H_STRICT, cd);
    Py_RETURN_TRUE;
}

/* METH_FASTCALL with METH_KEYWORDS passes four parameters where PyCFunction has two, so flags and
   signatures must change together. The cast through void (*)(void) avoids a function type warning. */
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

static int Codec_init(Codec *self, PyObject *args, PyObject *kwds) {
    static char *keywords[] = {"name", "code", "direct", NULL};
    PyObject *name;
    const char *code;
    Py_ssize_t code_len;
    int direct = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "Us#|p", keywords, &name, &code, &code_len,
                                     &direct))
        return -1;
    /* A second __init__ is refused because the kept conversions and tables belong to the first
       code set. */
    if (self->name != NULL) {
        PyErr_SetString(PyExc_TypeError, "Codec already initialised");
        return -1;
    }
    self->direct = direct;
    /* The field has 64 bytes including the terminator, so 63 is the longest accepted length. A
       strlen shorter than the given length reveals an embedded null, which would silently cut the
       name. */
    if (code_len == 0 || (size_t)code_len >= sizeof self->code ||
        strlen(code) != (size_t)code_len) {
        PyErr_SetString(PyExc_ValueError, "code set name empty, too long or with a null character");
        return -1;
    }
    /* The parser lends `name`, so the object takes its own reference. This comes after all the
       checks, since a non-NULL name is what marks the codec as usable. */
    Py_INCREF(name);
    Py_XSETREF(self->name, name);
    memcpy(self->code, code, (size_t)code_len + 1);
    return 0;
}

/* Runs when no references are left, so no call can still be using a conversion or table. */
static void Codec_dealloc(Codec *self) {
    for (int d = 0; d < 2; d++)
        for (int h = 0; h < H_COUNT; h++) {
            /* A slot is NULL if its conversion was never opened; the H_PYTHON slots are never
               filled, because such calls share the strict one. */
            icv_t *cd = atomic_exchange(&self->idle[d][h], NULL);
            if (cd != NULL)
                icv_close(cd);
        }
    /* Allocated with PyMem_RawMalloc, so freed by its counterpart, which accepts NULL for a table
       never built. */
    PyMem_RawFree(self->encode_map);
    PyMem_RawFree(self->decode_map);
    Py_XDECREF(self->name);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *Codec_get_name(Codec *self, void *closure) {
    (void)closure;
    return Py_NewRef(self->name);
}

static PyObject *Codec_get_code(Codec *self, void *closure) {
    (void)closure;
    return PyUnicode_FromString(self->code);
}

static PyGetSetDef Codec_getset[] = {
    {"name", (getter)Codec_get_name, NULL, "the codec's name", NULL},
    {"code", (getter)Codec_get_code, NULL, "the code set as libicv names it", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject CodecType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "icv_codecs._icv.Codec",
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

static int collect_conversion(const char *from, const char *to, const char *path, void *context) {
    (void)path;
    /* A non-zero return leaves the Python exception pending, where installed_conversions finds it. */
    PyObject *pair = Py_BuildValue("(ss)", from, to);
    if (pair == NULL)
        return 1;
    /* The list takes its own reference, so this one is dropped whether or not the append worked. */
    int r = PyList_Append((PyObject *)context, pair);
    Py_DECREF(pair);
    return r < 0 ? 1 : 0;
}

static PyObject *installed_conversions(PyObject *module, PyObject *unused) {
    (void)module;
    (void)unused;
    PyObject *list = PyList_New(0);
    if (list == NULL)
        return NULL;
    errno = 0;
    /* An exception raised by the callback is kept; a failure without one is reported as lack of
       memory. */
    if (icv_list(collect_conversion, list) < 0 && !PyErr_Occurred())
        PyErr_NoMemory();
    /* Tested apart from the return value, so that a callback's exception is never returned
       together with a list. */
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

/* The state size of -1 declares that the module keeps its state in C globals, here the static type
   and the handler names, and does not support sub-interpreters. */
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "icv_codecs._icv",
    "Conversions through libicv.",
    -1,
    module_methods,
    NULL,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__icv(void) {
    if (PyType_Ready(&CodecType) < 0)
        return NULL;
    if (codec_init_handler_names() < 0)
        return NULL;
    PyObject *module = PyModule_Create(&module_def);
    if (module == NULL)
        return NULL;
    /* PyModule_AddObject takes over this reference only on success, hence the extra release on
       failure. */
    Py_INCREF(&CodecType);
    if (PyModule_AddObject(module, "Codec", (PyObject *)&CodecType) < 0) {
        Py_DECREF(&CodecType);
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
