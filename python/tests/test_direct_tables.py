"""The lookup tables that stand in for the module give exactly the module's
call: every BMP character and every two-byte code, alone and all in one
text, and random texts around the characters the module holds back, under
every handler, against a codec that always calls the module."""

import random

import pytest

import icv_codecs  # noqa: F401
from icv_codecs import _icv

CODES = {"icv-big5": "BIG5", "icv-cp950": "CP950", "icv-big5-hkscs": "BIG5-HKSCS"}
ENCODE_HANDLERS = ("strict", "ignore", "replace", "hexescape", "translit", "xmlcharrefreplace",
                   "backslashreplace")
DECODE_HANDLERS = ("strict", "ignore", "replace", "hexescape", "backslashreplace")
BMP = [chr(c) for c in range(0x10000) if not 0xD800 <= c < 0xE000]


def pair(name):
    return _icv.Codec(name, CODES[name]), _icv.Codec(name, CODES[name], direct=False)


def outcome(fn, *args):
    try:
        return fn(*args)
    except UnicodeError as exc:
        return type(exc), exc.start, exc.end


@pytest.mark.parametrize("name", sorted(CODES))
def test_every_bmp_character(name):
    direct, module = pair(name)
    for ch in BMP:
        assert direct.encode(ch, "replace") == module.encode(ch, "replace"), hex(ord(ch))
        assert direct.encode_part(ch, "replace") == module.encode_part(ch, "replace")
    whole = "".join(BMP)
    assert direct.encode(whole, "replace") == module.encode(whole, "replace")
    assert outcome(direct.encode, whole) == outcome(module.encode, whole)


@pytest.mark.parametrize("name", sorted(CODES))
def test_every_one_and_two_byte_code(name):
    direct, module = pair(name)
    codes = [bytes([b]) for b in range(256)]
    codes += [bytes([lead, trail]) for lead in range(0x80, 0x100) for trail in range(0x30, 0x100)]
    for code in codes:
        for errors in ("strict", "replace"):
            assert outcome(direct.decode, code, errors) == outcome(module.decode, code, errors), code
        assert outcome(direct.decode_part, code, "strict", False) == \
            outcome(module.decode_part, code, "strict", False)
    whole = b"".join(codes)
    for errors in DECODE_HANDLERS:
        assert outcome(direct.decode, whole, errors) == outcome(module.decode, whole, errors)


# What the tables leave to the module, and their neighbours: characters held
# back to compose, the marks they compose with, characters without a code,
# lone surrogates, NUL, astral characters, codes read as two characters.
AWKWARD_TEXT = "a\n\x00\u00ca\u00ea\u0304\u030c中文\u00e9\u20ac\u0e01\ud800\U0001F600\U00020000碁"
AWKWARD_BYTES = [b"a", b"\x00", b"\x88\x62", b"\x88\x64", b"\x88\xa3", b"\x88\xa5", b"\x88\x66",
                 b"\xa4\xa4", b"\xa4", b"\x80", b"\xff", b"\xa4\x80", b"\xc8\x40", b"\xf9\xd6",
                 b"\xa1\x40", b"\n"]


@pytest.mark.parametrize("name", sorted(CODES))
def test_random_texts_around_what_the_module_keeps(name):
    direct, module = pair(name)
    rng = random.Random(name)
    for _ in range(400):
        text = "".join(rng.choice(AWKWARD_TEXT) for _ in range(rng.randrange(1, 20)))
        # Long runs as well, so that the tables' blocks are crossed.
        if rng.random() < 0.1:
            text = text * 700
        for errors in ENCODE_HANDLERS:
            assert outcome(direct.encode, text, errors) == outcome(module.encode, text, errors), \
                (text, errors)
        assert direct.encode_part(text, "replace") == module.encode_part(text, "replace")
        data = b"".join(rng.choice(AWKWARD_BYTES) for _ in range(rng.randrange(1, 20)))
        if rng.random() < 0.1:
            data = data * 700
        for errors in DECODE_HANDLERS:
            assert outcome(direct.decode, data, errors) == outcome(module.decode, data, errors), \
                (data, errors)
        for final in (False, True):
            assert outcome(direct.decode_part, data, "strict", final) == \
                outcome(module.decode_part, data, "strict", final)


@pytest.mark.parametrize("name", sorted(CODES))
def test_strings_of_each_width(name):
    direct, module = pair(name)
    for text in ("caf\u00e9 \u00ca\u00ca\u0304 abc" * 50, "中文\u00ea\u030c字" * 500,
                 "中\U0001F600文\u00ca" * 300):
        for errors in ENCODE_HANDLERS:
            assert outcome(direct.encode, text, errors) == outcome(module.encode, text, errors)
