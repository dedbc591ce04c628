#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. Real text
comes from small pieces of the shared corpus (when it is there) and of
testdata/sample; the rest are the awkward cases: illegal and cut-off
sequences, overlong forms, hex escapes and their fragments, NULs.
Inputs found by fuzzing live beside the seeds and are never touched
here: regress-* reproduce faults that were fixed, grown-* are a
coverage-minimised set of what long fuzz runs found.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED_CORPUS = os.path.join(ROOT, "..", "shared", "corpus")

SKIP_NUL = 0x0001
SUBST_INVALID = 0x0002
ILLEGAL_SKIP = 0x0100
ILLEGAL_TO_HEX = 0x0200
ILLEGAL_FROM_HEX = 0x0400
NON_ID_SKIP = 0x0800
NON_ID_TO_HEX = 0x1000
NON_ID_FROM_HEX = 0x2000
NON_ID_TRANSLIT = 0x4000


def real_text_pieces():
    """A few short, character-aligned pieces of real text."""
    pieces = []
    sources = [
        (os.path.join(SHARED_CORPUS, "tw-cjk.txt"), [1000, 40000]),
        (os.path.join(SHARED_CORPUS, "tw-po.txt"), [5000, 90000]),
        (os.path.join(SHARED_CORPUS, "tw-man.txt"), [20000]),
        (os.path.join(ROOT, "testdata", "sample", "sample.txt"), [0]),
    ]
    for path, offsets in sources:
        if not os.path.exists(path):
            continue
        data = open(path, "rb").read()
        for off in offsets:
            chunk = data[off:off + 400].decode("utf-8", "ignore")
            pieces.append(chunk.encode("utf-8"))
    return pieces


AWKWARD = {
    "ascii": b"Hello, world\n",
    "big5-chars": "中文字元 測試 \u3000\uff01".encode(),
    "non-identical": "caf\u00e9 \u20ac5 na\u00efve \U0001F600".encode(),
    "nul": b"ab\x00cd",
    "nul-overlong": b"a\xe0\x80\x80b",
    "illegal-lone-continuation": b"a\x80b",
    "illegal-lead-pair": b"\xc3\x41z",
    "illegal-fe-ff": b"x\xfe\xffy",
    "illegal-c0-c1": b"\xc0\xaf\xc1\xbf",
    "illegal-in-three": b"\xe2\x82\x41",
    "illegal-in-four": b"\xf0\x9f\x98\x41",
    "surrogate": b"\xed\xa0\x80",
    "beyond-unicode": b"\xf4\x90\x80\x80\xf7\xbf\xbf\xbf",
    "five-six-byte": b"\xf8\x88\x80\x80\x80\xfd\xbf\xbf\xbf\xbf\xbf",
    "five-byte-broken": b"\xf8\x88\x80\x80\x41",
    "truncated-two": b"ab\xc3",
    "truncated-three": "ab\u4e2d".encode()[:-1],
    "truncated-four": b"\xf0\x9f\x98",
    "truncated-six": b"\xfc\x84\x80\x80\x80",
    "overlong-three": b"\xe0\x80\xaf",
    "overlong-four": b"\xf0\x80\x80\x80",
    "overlong-five": b"\xf8\x80\x80\x80\xaf",
    "overlong-six": b"\xfc\x80\x80\x80\x80\xaf",
    "overlong-two": b"\xc0\x80",
    "escape-il": b"IL--41",
    "escape-ni": b"NI--C3",
    "escape-lower": b"IL--c3",
    "escape-refuted": b"IIL--41",
    "escape-bad-digit": b"IL--4G",
    "escape-then-illegal": b"IL\xff",
    "escape-pair": b"NI--41IL--42x",
    "escape-fragment-1": b"xIL",
    "escape-fragment-2": b"xIL-",
    "escape-fragment-3": b"IL--",
    "escape-fragment-4": b"IL--4",
    "escape-fragment-ni": b"NI-",
    "escape-held-twice": b"ILIL--41",
    "escape-between-chars": "中IL--A4\u00e9NI--40".encode(),
}

# Escapes right after a refuted start, whose output once depended on
# where the input was cut.
RESTART_TEXTS = {
    "escape-after-refuted": b"IIL--80\n",
    "escape-in-held-ni": b"NIL--41",
    "escape-held-refuted-late": b"IL--4ZIL-IL--42",
}


def escape_texts():
    texts = {k: v for k, v in AWKWARD.items() if k.startswith("escape")}
    texts.update(RESTART_TEXTS)
    return texts


RESTORING = [ILLEGAL_FROM_HEX, NON_ID_FROM_HEX, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX]


def stream_seed(flags, steps, text):
    plan = b"".join(bytes([op, arg]) for op, arg in steps)
    return struct.pack("<HB", flags & 0xFFFF, len(steps)) + plan + text


# Step encodings of the stream target.
def convert(length, room):
    modes = {"none": 0, "one": 1, "ample": 3}
    if isinstance(room, int):  # a few bytes: 2 to 9
        return ((room - 2) << 5) | (2 << 3), length
    return modes[room] << 3, length


def control(request, value_index):
    return 4 | (value_index << 3), request + 1


def flush(with_output, room="ample", null_pointer=False):
    op, _ = convert(0, room)
    return (5 if with_output else 6) | op, int(null_pointer)


PLANS = {
    "whole": [],
    "bytewise": [convert(1, "ample")] * 40,
    "tight": [convert(3, 2), convert(3, 5), convert(7, 6), convert(2, "one")] * 6,
    "room-zero-then-ample": [convert(4, "none"), convert(0, "ample"), convert(5, "one")] * 5,
    "flushes": [convert(2, "ample"), flush(True, 3), convert(3, "ample"), flush(False),
                flush(True, "none", True), flush(False, "ample", True)] * 4,
    "controls": [control(1, 0), control(2, 0), control(3, 0), control(7, 0),
                 control(0, 0), control(8, 0), control(4, 4), convert(5, "ample"),
                 control(6, 1), control(5, 0)] * 2,
}

FLAG_WORDS = [0, ILLEGAL_SKIP, SUBST_INVALID, ILLEGAL_TO_HEX, NON_ID_SKIP, NON_ID_TO_HEX,
              NON_ID_TRANSLIT, ILLEGAL_FROM_HEX, NON_ID_FROM_HEX,
              ILLEGAL_FROM_HEX | NON_ID_FROM_HEX | ILLEGAL_TO_HEX,
              ILLEGAL_TO_HEX | NON_ID_SKIP, ILLEGAL_SKIP | SUBST_INVALID, 0x8001]


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def clear(target):
    d = os.path.join(HERE, "corpus", target)
    if os.path.isdir(d):
        for name in os.listdir(d):
            if not name.startswith(("regress-", "grown-")):
                os.remove(os.path.join(d, name))


def stream_seeds():
    t = "iconv_stream_fuzzer"
    clear(t)
    for i, text in enumerate(real_text_pieces()):
        for plan in ("whole", "bytewise", "tight"):
            write(t, f"text{i}-{plan}", stream_seed(0, PLANS[plan], text))
        write(t, f"text{i}-hex", stream_seed(NON_ID_TO_HEX, PLANS["tight"], text))
    # Each awkward text with no flag and with four others, in turn.
    for n, (name, text) in enumerate(AWKWARD.items()):
        chosen = [0] + [FLAG_WORDS[1 + (4 * n + j) % (len(FLAG_WORDS) - 1)] for j in range(4)]
        for k, flags in enumerate(chosen):
            plan = list(PLANS)[(k + n) % len(PLANS)]
            write(t, f"{name}-{flags:04x}-{plan}", stream_seed(flags, PLANS[plan], text))
    # Escapes and their fragments cut every way, with each restoring flag.
    for name, text in escape_texts().items():
        for flags in RESTORING:
            for plan in ("bytewise", "tight", "flushes"):
                write(t, f"{name}-{flags:04x}-{plan}-restoring", stream_seed(flags, PLANS[plan], text))


def stream_translit_seeds():
    """Characters without a Big5 code in a row, so that the library gives
    each kind of answer, under each handling of non-identical characters."""
    t = "iconv_stream_translit_fuzzer"
    clear(t)
    latin = "".join(chr(c) for c in range(0xC0, 0x100)).encode()
    texts = {
        "latin": latin,
        "mixed": "a\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u4e2d\u20ac\U0001F600z".encode(),
        "wide-values": b"\xf8\x88\x80\x80\x80\xfd\xbf\xbf\xbf\xbf\xbf\xed\xa0\x80",
    }
    for i, text in enumerate(real_text_pieces()):
        texts[f"text{i}"] = text
    flag_words = [NON_ID_TRANSLIT, NON_ID_TRANSLIT | NON_ID_SKIP, NON_ID_TRANSLIT | NON_ID_TO_HEX,
                  NON_ID_TRANSLIT | ILLEGAL_TO_HEX, NON_ID_TRANSLIT | NON_ID_FROM_HEX]
    for n, (name, text) in enumerate(texts.items()):
        for k, flags in enumerate(flag_words):
            plan = list(PLANS)[(k + n) % len(PLANS)]
            write(t, f"{name}-{flags:04x}-{plan}", stream_seed(flags, PLANS[plan], text))


def iconvstr_seeds():
    t = "iconvstr_fuzzer"
    clear(t)
    texts = dict(AWKWARD)
    for i, text in enumerate(real_text_pieces()):
        texts[f"text{i}"] = text
    rooms = [(3, 0), (3, 1), (2, 2), (0, 0), (1, 0), (2, 7)]
    for k, (name, text) in enumerate(texts.items()):
        flags = (0, SKIP_NUL, SUBST_INVALID, SKIP_NUL | SUBST_INVALID, 0x7F00 | SUBST_INVALID)
        for j, flag in enumerate(flags[:1] + flags[1 + k % 4:2 + k % 4] + flags[4:]):
            mode, room = rooms[(k + j) % len(rooms)]
            write(t, f"{name}-{flag:04x}-room{mode}{room}",
                  struct.pack("<iBB", flag, mode, room) + text)


def driver_seed(flags, setup, text):
    block, output, options, reads = setup
    return struct.pack("<HBBBB", flags & 0xFFFF, block, output, options, len(reads)) + \
        bytes(reads) + text


# Block size, output buffer size, options (1: UTF-8 source, 2: one
# character per call) and read lengths of the stream driver target.
DRIVER_SETUPS = {
    "defaults": (0, 0, 0, []),
    "bytewise": (1, 1, 0, []),
    "utf8-blocks": (7, 16, 1, [3, 1, 5]),
    "per-character": (5, 8, 3, []),
    "short-reads": (64, 32, 1, [1, 2, 3]),
    "raw-cuts": (3, 5, 0, [2]),
}
# Options 4 to 12: the treatment of a cut-off end (skip, replace, hex).
CUT_END_SETUPS = {
    "cut-end-replaced": (7, 16, 1 | 2 << 2, [2]),
    "cut-end-escaped": (3, 5, 3 << 2, []),
    "cut-end-dropped": (65, 0, 2 | 1 << 2, []),
}


def driver_seeds():
    t = "stream_driver_fuzzer"
    clear(t)
    setups = list(DRIVER_SETUPS)
    for i, text in enumerate(real_text_pieces()):
        for k, setup in enumerate(setups[:3]):
            flags = (0, NON_ID_TO_HEX, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX)[(i + k) % 3]
            write(t, f"text{i}-{flags:04x}-{setup}", driver_seed(flags, DRIVER_SETUPS[setup], text))
    escapes = escape_texts()
    for n, (name, text) in enumerate({**AWKWARD, **RESTART_TEXTS}.items()):
        words = [0] + [FLAG_WORDS[1 + (2 * n + j) % (len(FLAG_WORDS) - 1)] for j in range(2)]
        if name in escapes:
            words += RESTORING
        for k, flags in enumerate(words):
            setup = setups[(k + n) % len(setups)]
            write(t, f"{name}-{flags:04x}-{setup}", driver_seed(flags, DRIVER_SETUPS[setup], text))
    # Leads that only the next byte makes illegal, cut between pieces
    # anywhere, and a cut-off end: the count of a call that stops after
    # them is taken again, and the end gets its treatment.
    text = (b"\x00" * 33 + b"\x05a\x00\x01\x02I\xff\x03\x03\x01\x05" + b"\xc2" * 13 + b"~" + b"\xc2" * 10 +
            b"\xf0N\xff'" + b"\xff" * 5 + b"-6G")
    flags = ILLEGAL_TO_HEX | ILLEGAL_FROM_HEX | NON_ID_FROM_HEX
    for name, setup in {**DRIVER_SETUPS, "blocks-of-65": (65, 0, 0, [])}.items():
        write(t, f"illegal-leads-{name}", driver_seed(flags, setup, text))
    for name, setup in CUT_END_SETUPS.items():
        write(t, f"illegal-leads-{name}", driver_seed(flags, setup, text + b"\xe4\xb8"))
    # An escape right after a refuted character, behind a block's worth of text.
    text = b"a" * 250 + b"IIL--80\n"
    for setup in setups:
        write(t, f"late-escape-{setup}", driver_seed(ILLEGAL_FROM_HEX, DRIVER_SETUPS[setup], text))


def dense_seeds():
    t = "dense_big5_fuzzer"
    clear(t)
    for i, text in enumerate(real_text_pieces()):
        write(t, f"big5-text{i}", text.decode().encode("big5", "replace"))
    sample = os.path.join(ROOT, "testdata", "sample", "sample.big5")
    if os.path.exists(sample):
        write(t, "big5-sample", open(sample, "rb").read()[:400])
    write(t, "edges", bytes.fromhex("a140 a17e a1a1 a1fe a240 a3bf a3fe a440 c6a1 c940"
                                    " f9d5 f9fe fe40 fefe c840"))
    write(t, "illegal-trails", bytes.fromhex("a47f a4ff a43f a40a a4a0"))
    write(t, "illegal-leads", bytes.fromhex("8040 a040 ff40 80"))
    write(t, "lone-lead", bytes.fromhex("4142a4"))
    write(t, "nul", bytes.fromhex("00410042"))
    units = [0, 0x41, 0x7F, 0x80, 0xFF, 0x100, 0x13E, 0x13F, 0x19C, 0x19D, 0x2D7,
             0x3AA5, 0x3AA6, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFE]
    write(t, "wide-units", b"".join(struct.pack("<I", u) for u in units))
    write(t, "wide-units-cut", b"".join(struct.pack("<I", u) for u in units[:5]) + b"\x00\x01")


def big5_utf8_seeds():
    """The Big5 to UTF-8 target: flag word, piece size, room, then bytes
    that are read as Big5 and, for the round trip, written as UTF-8."""
    t = "big5_utf8_fuzzer"
    clear(t)
    sample = open(os.path.join(ROOT, "testdata", "sample", "sample.big5"), "rb").read()
    texts = {
        "sample": sample[:300],
        "reverse-only": bytes.fromhex("a15aa1c3a1c5a1fea240a2cca2ce"),
        "no-reading": bytes.fromhex("c840f9fefefea3c0") + b"x",
        "lead-before-ascii": b"\xa4\n\xa4?\xa4!",
        "bad-trail": b"\xa4\x80\xa4\xa0\xa4\xff",
        "start-nothing": b"\x80\xa0\xff",
        "cut-lead": b"ok\xa4",
        "nul": b"a\x00\xa4\x40\x00",
        "escapes": b"IL--C8IL--40NI--C3NI--A9IIL--80NI-",
    }
    for name, text in AWKWARD.items():
        if not name.startswith("escape"):
            texts["utf8-" + name] = text
    flag_words = [0, ILLEGAL_SKIP, SUBST_INVALID, ILLEGAL_TO_HEX, ILLEGAL_FROM_HEX | NON_ID_FROM_HEX,
                  NON_ID_SKIP | NON_ID_TO_HEX, SKIP_NUL | SUBST_INVALID | ILLEGAL_TO_HEX]
    for n, (name, text) in enumerate(texts.items()):
        for k in range(3):
            flags = flag_words[(n + k) % len(flag_words)]
            piece, room = (n + 3 * k) % 16, (2 * n + k) % 12
            write(t, f"{name}-{flags:04x}-{piece}-{room}",
                  struct.pack("<HBB", flags, piece, room) + text)


def main():
    if not os.path.isdir(SHARED_CORPUS):
        print("note: shared corpus not found; real text from testdata only", file=sys.stderr)
    stream_seeds()
    stream_translit_seeds()
    iconvstr_seeds()
    dense_seeds()
    driver_seeds()
    big5_utf8_seeds()


if __name__ == "__main__":
    main()
