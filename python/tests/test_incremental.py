"""Incremental codecs fed one character or byte at a time, and in random
pieces, against the one-shot call, under every error handler, for strings of
each internal width and for every code set."""

import codecs
import random

import pytest

import icv_codecs  # noqa: F401

CODECS = ("icv-big5", "icv-cp950", "icv-big5-hkscs")


def marker(exc):
    # A handler of the caller's own: a marker naming what it replaces.
    if isinstance(exc, UnicodeEncodeError):
        return "<%s>" % ",".join("%X" % ord(c) for c in exc.object[exc.start:exc.end]), exc.end
    return "<%s>" % exc.object[exc.start:exc.end].hex(), exc.end


def marker_bytes(exc):
    if isinstance(exc, UnicodeEncodeError):
        return b"<%d>" % (exc.end - exc.start), exc.end
    return "<%d>" % (exc.end - exc.start), exc.end


codecs.register_error("test-marker", marker)
codecs.register_error("test-marker-bytes", marker_bytes)

ENCODE_HANDLERS = ("strict", "ignore", "replace", "xmlcharrefreplace", "backslashreplace",
                   "surrogateescape", "test-marker", "test-marker-bytes", "hexescape")
DECODE_HANDLERS = ("strict", "ignore", "replace", "backslashreplace", "surrogateescape",
                   "test-marker", "test-marker-bytes", "hexescape")

# Each alphabet keeps its strings at one internal width: 1, 2 and 4 bytes a
# character. The Latin-1 one holds U+00CA and U+00EA, which Big5-HKSCS holds
# back to compose with a following U+0304 or U+030C.
LATIN1 = "ab \n~\x00\xe9\xa0\xff\xca\xea\xa7"
BMP = LATIN1 + "中文碁～\u0304\u030c\u20ac\u2022\uff0f\u0e01\u5341\udc80\udcff\ud800"
ASTRAL = BMP + "\U0001F600\U00020000\U0002A6A5"
ALPHABETS = {"ucs1": LATIN1, "ucs2": BMP, "ucs4": ASTRAL}


def outcome(fn):
    try:
        return fn()
    except UnicodeError as exc:
        return type(exc)


def texts(alphabet, seed, count=60):
    rng = random.Random(seed)
    result = []
    for _ in range(count):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 14)))
        if alphabet is ASTRAL and max(text) < "\U00010000":
            text += "\U0001F600"
        elif alphabet is BMP and max(text) < "\u0100":
            text += "中"
        result.append(text)
    return result


def encode_in_pieces(name, errors, pieces):
    enc = codecs.getincrementalencoder(name)(errors)
    return b"".join(enc.encode(p) for p in pieces) + enc.encode("", final=True)


def decode_in_pieces(name, errors, pieces):
    dec = codecs.getincrementaldecoder(name)(errors)
    return "".join(dec.decode(p) for p in pieces) + dec.decode(b"", final=True)


@pytest.mark.parametrize("name", CODECS)
@pytest.mark.parametrize("width", sorted(ALPHABETS))
def test_encode_by_character_and_pieces_as_one_call(name, width):
    rng = random.Random(width + name)
    for text in texts(ALPHABETS[width], width + name):
        for errors in ENCODE_HANDLERS:
            whole = outcome(lambda: text.encode(name, errors))
            by_char = outcome(lambda: encode_in_pieces(name, errors, list(text)))
            cuts = sorted(rng.sample(range(len(text) + 1), min(3, len(text) + 1)))
            pieces = [text[a:b] for a, b in zip([0] + cuts, cuts + [len(text)])]
            in_pieces = outcome(lambda: encode_in_pieces(name, errors, pieces))
            assert by_char == whole, (text, errors)
            assert in_pieces == whole, (text, errors, pieces)


def byte_alphabet(name):
    """Codes of the code set and awkward bytes: lone leads, bad trails, the
    two-character HKSCS codes."""
    codes = [ch.encode(name, "ignore") for ch in "中文碁～\u5341a\n"] + [b"\xa2\xcc", b"\xa1\x40"]
    codes = [c for c in codes if c]
    if name == "icv-big5-hkscs":
        codes += [b"\x88\x62", b"\x88\x64", b"\x88\xa3", b"\x88\xa5", b"\x88\x66"]
    return codes + [b"\xa4", b"\x80", b"\xff", b"\xa4\x80", b"\xc8\x40", b"\xf9\xfe", b"\x00",
                    b"\xa4\x30", b"\xfe\xfe"]


@pytest.mark.parametrize("name", CODECS)
def test_decode_by_byte_and_pieces_as_one_call(name):
    rng = random.Random(name)
    alphabet = byte_alphabet(name)
    for _ in range(150):
        data = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 10)))
        for errors in DECODE_HANDLERS:
            whole = outcome(lambda: data.decode(name, errors))
            by_byte = outcome(lambda: decode_in_pieces(name, errors,
                                                       [data[i:i + 1] for i in range(len(data))]))
            cut = rng.randrange(len(data) + 1)
            in_two = outcome(lambda: decode_in_pieces(name, errors, [data[:cut], data[cut:]]))
            assert by_byte == whole, (data, errors)
            assert in_two == whole, (data, errors, cut)


@pytest.mark.parametrize("name", CODECS)
def test_stream_reader_and_writer_as_one_call(name):
    import io
    text = "例如\u00ca\u0304 café 中文\u00ea\n" * 20
    whole = text.encode(name, "xmlcharrefreplace")
    buffer = io.BytesIO()
    writer = codecs.getwriter(name)(buffer, "xmlcharrefreplace")
    for ch in text:
        writer.write(ch)
    writer.write("")
    reader = codecs.getreader(name)(io.BytesIO(whole))
    assert "".join(iter(lambda: reader.read(3), "")) == whole.decode(name)
    assert buffer.getvalue() == whole
