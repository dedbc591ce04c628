#!/usr/bin/env python3
"""Compares the generated CP950 and Big5-HKSCS mappings with the C library's
iconv and ICU, code by code and code point by code point, and prints every
difference as runs of consecutive codes.

Usage: crosscheck_big5_variants.py
Needs the C library's iconv (through ctypes) and ICU's common library
(libicuuc, through ctypes). README.md records and explains what it prints.
"""
import ctypes
import glob
import re

import gen_big5hkscs_tables
import gen_cp950_tables
from big5_family_tables import PLACEHOLDER_MIN, TRAILS, next_code

PEERS = {
    "CP950": (gen_cp950_tables, "CP950", "windows-950"),
    "BIG5-HKSCS": (gen_big5hkscs_tables, "BIG5-HKSCS", "Big5-HKSCS"),
}


def all_inputs():
    yield from (bytes([b]) for b in range(0x80, 0x100))
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0x100):
            yield bytes([lead, trail])


def code_points():
    return (cp for cp in range(0x80, 0x110000) if not 0xD800 <= cp <= 0xDFFF)


class LibcIconv:
    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        pp, sp = ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)
        self.libc.iconv.argtypes = [ctypes.c_void_p, pp, sp, pp, sp]

    def _convert(self, cd, data):
        inb = ctypes.create_string_buffer(data, len(data))
        outb = ctypes.create_string_buffer(64)
        ip, il = ctypes.c_char_p(ctypes.addressof(inb)), ctypes.c_size_t(len(data))
        op, ol = ctypes.c_char_p(ctypes.addressof(outb)), ctypes.c_size_t(64)
        r = self.libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op),
                            ctypes.byref(ol))
        ok = r != ctypes.c_size_t(-1).value and il.value == 0
        self.libc.iconv(cd, None, None, ctypes.byref(op), ctypes.byref(ol))  # flush
        return outb.raw[:64 - ol.value] if ok else None

    def maps(self, name):
        decode, encode = {}, {}
        cd = self.libc.iconv_open(b"UTF-32BE", name.encode())
        for data in all_inputs():
            out = self._convert(cd, data)
            if out:
                decode[int.from_bytes(data, "big")] = [
                    int.from_bytes(out[i:i + 4], "big") for i in range(0, len(out), 4)]
        cd = self.libc.iconv_open(name.encode(), b"UTF-32BE")
        for cp in code_points():
            out = self._convert(cd, cp.to_bytes(4, "big"))
            if out:
                encode[cp] = int.from_bytes(out, "big")
        return decode, encode


class Icu:
    def __init__(self):
        path = sorted(glob.glob("/usr/lib/*/libicuuc.so.[0-9]*") + glob.glob("/usr/lib/libicuuc.so.[0-9]*"))[0]
        ver = re.search(r"\.so\.(\d+)", path).group(1)
        self.lib = ctypes.CDLL(path)
        f = lambda n: getattr(self.lib, f"{n}_{ver}")
        err = ctypes.POINTER(ctypes.c_int)
        self.open = f("ucnv_open")
        self.open.restype, self.open.argtypes = ctypes.c_void_p, [ctypes.c_char_p, err]
        self.to_u = f("ucnv_toUChars")
        self.to_u.restype = ctypes.c_int32
        self.to_u.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                              ctypes.c_int32, err]
        self.from_u = f("ucnv_fromUChars")
        self.from_u.restype = ctypes.c_int32
        self.from_u.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p,
                                ctypes.c_int32, err]
        cb = [ctypes.c_void_p] * 5 + [err]
        self.set_to, self.set_from = f("ucnv_setToUCallBack"), f("ucnv_setFromUCallBack")
        self.set_to.argtypes = self.set_from.argtypes = cb
        self.stop_to = ctypes.cast(f("UCNV_TO_U_CALLBACK_STOP"), ctypes.c_void_p)
        self.stop_from = ctypes.cast(f("UCNV_FROM_U_CALLBACK_STOP"), ctypes.c_void_p)

    def maps(self, name):
        e = ctypes.c_int(0)
        cnv = self.open(name.encode(), ctypes.byref(e))
        self.set_to(cnv, self.stop_to, None, None, None, ctypes.byref(e))
        self.set_from(cnv, self.stop_from, None, None, None, ctypes.byref(e))
        decode, encode = {}, {}
        units = (ctypes.c_uint16 * 16)()
        for data in all_inputs():
            e.value = 0
            n = self.to_u(cnv, units, 16, data, len(data), ctypes.byref(e))
            if e.value <= 0 and n > 0:
                text = bytes(units)[:2 * n].decode("utf-16le")
                decode[int.from_bytes(data, "big")] = [ord(c) for c in text]
        out = ctypes.create_string_buffer(16)
        for cp in code_points():
            u = chr(cp).encode("utf-16le")
            e.value = 0
            n = self.from_u(cnv, out, 16, ctypes.create_string_buffer(u, len(u)), len(u) // 2,
                            ctypes.byref(e))
            if e.value <= 0 and n > 0:
                encode[cp] = int.from_bytes(out.raw[:n], "big")
        return decode, encode


def ours(generator):
    decode, encode = generator.build()
    composed = getattr(generator, "COMPOSED", {})
    readings = {}
    for code, value in decode.items():
        readings[code] = list(composed[value - PLACEHOLDER_MIN]) if value >= PLACEHOLDER_MIN else [value]
    return readings, encode


def show(v):
    if v is None:
        return "-"
    if isinstance(v, list):
        return " ".join(f"U+{x:04X}" for x in v)
    return f"{v:04X}"


def runs(diffs, step_key):
    """Joins differences of consecutive keys whose two sides step by one."""
    def steps(first, value, n):
        if first is None or value is None:
            return first is None and value is None
        if isinstance(first, list):
            return len(first) == len(value) == 1 and value[0] == first[0] + n
        return value == first + n
    out = []
    for key, a, b in diffs:
        if out:
            k0, k1, a0, b0, n = out[-1]
            if key == step_key(k1) and steps(a0, a, n) and steps(b0, b, n):
                out[-1] = (k0, key, a0, b0, n + 1)
                continue
        out.append((key, key, a, b, 1))
    return out


def compare(title, mine, theirs, key_form, step_key):
    keys = sorted(set(mine) | set(theirs))
    diffs = [(k, mine.get(k), theirs.get(k)) for k in keys if mine.get(k) != theirs.get(k)]
    print(f"  {title}: {len(diffs)} differ")
    for k0, k1, a, b, n in runs(diffs, step_key):
        span = key_form(k0) if n == 1 else f"{key_form(k0)}..{key_form(k1)} ({n})"
        print(f"    {span}: ours {show(a)}, peer {show(b)}")


def main():
    libc, icu = LibcIconv(), Icu()
    for variant, (generator, libc_name, icu_name) in PEERS.items():
        decode, encode = ours(generator)
        for peer, (pd, pe) in (("C library " + libc_name, libc.maps(libc_name)),
                               ("ICU " + icu_name, icu.maps(icu_name))):
            print(f"{variant} against {peer}")
            code_key = lambda k: f"{k:02X}" if k < 0x100 else f"{k:04X}"
            compare("reading (code to Unicode)", decode, pd, code_key,
                    lambda k: k + 1 if k < 0x100 else next_code(k))
            compare("writing (Unicode to code)", encode, pe, lambda k: f"U+{k:04X}", lambda k: k + 1)


if __name__ == "__main__":
    main()
