"""ctypes binding of libicv (icv.h)."""

import ctypes
import ctypes.util
import errno
import os

SKIP_NUL = 0x0001
SUBST_INVALID = 0x0002
ILLEGAL_SKIP = 0x0100
ILLEGAL_TO_HEX = 0x0200
NON_ID_SKIP = 0x0800
NON_ID_TO_HEX = 0x1000
NON_ID_TRANSLIT = 0x4000

FAILED = ctypes.c_size_t(-1).value

_LIST_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                            ctypes.c_void_p)


def _load():
    names = [os.environ.get("ICV_LIBRARY"), "libicv.so.1", ctypes.util.find_library("icv")]
    errors = []
    for name in names:
        if not name:
            continue
        try:
            return ctypes.CDLL(name, use_errno=True)
        except OSError as exc:
            errors.append(str(exc))
    raise ImportError("libicv not found (set ICV_LIBRARY to its path): " + "; ".join(errors))


lib = _load()
lib.icv_open.restype = ctypes.c_void_p
lib.icv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
lib.icv_convert.restype = ctypes.c_size_t
lib.icv_convert.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                            ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_void_p),
                            ctypes.POINTER(ctypes.c_size_t)]
lib.icv_close.restype = ctypes.c_int
lib.icv_close.argtypes = [ctypes.c_void_p]
lib.icv_strerror.restype = ctypes.c_char_p
lib.icv_strerror.argtypes = [ctypes.c_int]
lib.icv_list.restype = ctypes.c_int
lib.icv_list.argtypes = [_LIST_FN, ctypes.c_void_p]


def strerror(error):
    return lib.icv_strerror(error).decode()


def installed_conversions():
    """(from, to) canonical name pairs of the installed modules."""
    found = []

    def collect(from_code, to_code, _path, _context):
        found.append((from_code.decode(), to_code.decode()))
        return 0

    lib.icv_list(_LIST_FN(collect), None)
    return found


class Conversion:
    """One open conversion; converts with the iconv(3) convention."""

    def __init__(self, to_code, from_code, flags):
        ctypes.set_errno(0)
        self._cd = lib.icv_open(to_code.encode(), from_code.encode(), flags)
        if not self._cd:
            error = ctypes.get_errno()
            raise LookupError("no conversion from %s to %s: %s"
                              % (from_code, to_code, strerror(error)))

    def close(self):
        if self._cd:
            lib.icv_close(self._cd)
            self._cd = None

    def __del__(self):
        self.close()

    def convert(self, data, room=None):
        """Converts `data`. Returns (output, consumed, errno, count): errno is
        0, EILSEQ or EINVAL (the input stops at `consumed`), or E2BIG when
        `room` was given and the output did not fit; count is the number of
        input bytes without an identical equivalent (0 after a failure)."""
        data = bytes(data)
        # The module reads the bytes object in place; it never writes to it.
        base = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value if data else 0
        single = room is not None
        room = max(room if single else len(data) + len(data) // 2 + 64, 1)
        out = bytearray(room)
        out_addr = ctypes.addressof(ctypes.c_char.from_buffer(out))
        inp = ctypes.c_void_p(base)
        inleft = ctypes.c_size_t(len(data))
        result_bytes = bytearray()
        while True:
            outp = ctypes.c_void_p(out_addr)
            outleft = ctypes.c_size_t(room)
            ctypes.set_errno(0)
            result = lib.icv_convert(self._cd, ctypes.byref(inp), ctypes.byref(inleft),
                                     ctypes.byref(outp), ctypes.byref(outleft))
            error = ctypes.get_errno() if result == FAILED else 0
            result_bytes += memoryview(out)[:room - outleft.value]
            consumed = len(data) - inleft.value
            if result != FAILED:
                return bytes(result_bytes), consumed, 0, result
            if error != errno.E2BIG or single:
                return bytes(result_bytes), consumed, error, 0

    def flush(self):
        """Ends the text: what the conversion still holds, then a reset."""
        out = ctypes.create_string_buffer(1024)
        outp = ctypes.c_void_p(ctypes.addressof(out))
        outleft = ctypes.c_size_t(1024)
        lib.icv_convert(self._cd, None, None, ctypes.byref(outp), ctypes.byref(outleft))
        return out.raw[:1024 - outleft.value]

    def reset(self):
        """Back to the initial state, dropping what the conversion holds."""
        lib.icv_convert(self._cd, None, None, None, None)
