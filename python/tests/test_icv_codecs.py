"""The icv codecs against Python's own big5 codec, on the corpora and on the
characters where the two tables differ; errors, streaming, and bad input."""

import codecs
import gzip
import io
import os
import pathlib
import random

import pytest

import icv_codecs

TESTDATA = pathlib.Path(os.environ.get(
    "ICV_TESTDATA_DIR", pathlib.Path(__file__).resolve().parents[2] / "testdata"))
CORPORA = sorted((TESTDATA / "bench").glob("*.gz"))
CODECS = ("icv-big5", "icv-cp950", "icv-big5-hkscs")

# Where the module's table and Python's big5 codec part ways, both ways.
MODULE_ONLY = {  # the ETEN extensions F9D6-F9DC
    "\u7881": b"\xf9\xd6", "\u92b9": b"\xf9\xd7", "\u88cf": b"\xf9\xd8", "\u58bb": b"\xf9\xd9",
    "\u6052": b"\xf9\xda", "\u7ca7": b"\xf9\xdb", "\u5afa": b"\xf9\xdc",
}
# Read one way: the ETEN box drawing F9DD-F9FE, as the cp950 codec reads it.
MODULE_ONLY_READ = {bytes([0xF9, t]): bytes([0xF9, t]).decode("cp950") for t in range(0xDD, 0xFF)}
PYTHON_ONLY = {"\u02cd": b"\xa1\xc5", "\u2574": b"\xa1\x5a", "\uffe3": b"\xa1\xc3"}



def test_build_made_every_module_and_corpus():
    # The build always makes both directions of every code set and ships the
    # corpora: a missing one is a broken build, not a reason to skip.
    installed = set(icv_codecs._icv.installed_conversions())
    for code in ("BIG5", "CP950", "BIG5-HKSCS"):
        assert ("UTF-8", code) in installed and (code, "UTF-8") in installed
    assert [p.name for p in CORPORA] == ["tw-cjk.txt.gz", "tw-man.txt.gz", "tw-po.txt.gz"]


def python_big5_like_module(text):
    """Python's big5, with the module's answer where the tables differ."""
    def module_answer(exc):
        ch = exc.object[exc.start]
        return MODULE_ONLY.get(ch, b"?"), exc.start + 1
    codecs.register_error("test-module-answer", module_answer)
    return text.translate({ord(c): "?" for c in PYTHON_ONLY}).encode("big5", "test-module-answer")


def test_examples():
    assert "中文".encode("icv-big5") == b"\xa4\xa4\xa4\xe5"
    assert "icv-big5" in icv_codecs.available()
    for name in ("icv-big5", "ICV-BIG5", "icv_big5", "icv-big-5", "icv-cn-big5"):
        assert codecs.lookup(name).encode("中")[0] == b"\xa4\xa4"
    with pytest.raises(LookupError):
        codecs.lookup("icv-koi8-r")


def test_decode_example():
    assert b"\xa4\xa4".decode("icv-big5") == "中"


def test_every_bmp_character_against_python_big5():
    enc = codecs.getincrementalencoder("icv-big5")("replace")
    differ = {}
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp < 0xE000:
            continue
        ch = chr(cp)
        ours = enc.encode(ch)
        try:
            theirs = ch.encode("big5")
        except UnicodeEncodeError:
            theirs = b"?"
        if ours != theirs:
            differ[ch] = ours
    assert differ == {**MODULE_ONLY, **{c: b"?" for c in PYTHON_ONLY}}


def test_every_big5_code_against_python_big5():
    differ = {}
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            code = bytes([lead, trail])
            try:
                ours = code.decode("icv-big5")
            except UnicodeDecodeError:
                ours = None
            try:
                theirs = code.decode("big5")
            except UnicodeDecodeError:
                theirs = None
            if ours != theirs:
                differ[code] = ours
    assert differ == {code: ch for ch, code in MODULE_ONLY.items()} | MODULE_ONLY_READ


@pytest.mark.parametrize("cased", [
    # (character, module's bytes or None for no code, Python's bytes or None)
    ("\uff0f", b"\xa2\x41", b"\xa2\x41"),
    ("\uff5e", None, None),
    ("\u2022", b"\xa1\x45", b"\xa1\x45"),
    ("\u7881", b"\xf9\xd6", None),
    ("\u00e9", None, None),
])
def test_listed_characters(cased):
    ch, ours, theirs = cased
    if ours is None:
        assert ch.encode("icv-big5", "replace") == b"?"
        with pytest.raises(UnicodeEncodeError):
            ch.encode("icv-big5")
    else:
        assert ch.encode("icv-big5") == ours
    if theirs is None:
        with pytest.raises(UnicodeEncodeError):
            ch.encode("big5")
    else:
        assert ch.encode("big5") == theirs


@pytest.mark.parametrize("corpus", CORPORA, ids=lambda p: p.name)
def test_corpus_against_python_big5(corpus):
    text = gzip.decompress(corpus.read_bytes()).decode("utf-8")
    ours = text.encode("icv-big5", "replace")
    assert ours == python_big5_like_module(text)
    back = ours.decode("icv-big5")
    def module_answer(exc):
        code = exc.object[exc.start:exc.start + 2]
        return {c: ch for ch, c in MODULE_ONLY.items()}[code], exc.start + 2
    codecs.register_error("test-module-decode", module_answer)
    assert back == ours.decode("big5", "test-module-decode")


def test_streaming_encode_across_chunks():
    text = "例如，要在 café 三天以後 😀 的下午 4 點\n" * 5
    whole = text.encode("icv-big5", "replace")
    for size in (1, 2, 3, 7):
        chunks = [text[i:i + size] for i in range(0, len(text), size)]
        assert b"".join(codecs.iterencode(chunks, "icv-big5", "replace")) == whole


def test_streaming_decode_across_chunks(tmp_path):
    text = "例如，要在三天以後的下午 4 點執行\n" * 50
    data = text.encode("icv-big5")
    for size in (1, 2, 3, 5):
        chunks = [data[i:i + size] for i in range(0, len(data), size)]
        assert "".join(codecs.iterdecode(chunks, "icv-big5")) == text
    path = tmp_path / "t.big5"
    with open(path, "w", encoding="icv-big5") as f:
        for line in text.splitlines(keepends=True):
            f.write(line)
    assert path.read_bytes() == data
    with open(path, encoding="icv-big5") as f:
        f._CHUNK_SIZE = 3  # cut characters at every other read
        assert f.read() == text
    reader = codecs.getreader("icv-big5")(io.BytesIO(data))
    assert "".join(iter(lambda: reader.read(7), "")) == text


@pytest.mark.parametrize("text,start,end", [
    ("ab中é", 3, 4),
    ("é", 0, 1),
    ("中文😀x", 2, 3),
    ("ok\ud800", 2, 3),
    ("x" * 1000 + "\u00e9" + "y", 1000, 1001),
])
def test_encode_error_positions(text, start, end):
    with pytest.raises(UnicodeEncodeError) as info:
        text.encode("icv-big5")
    assert (info.value.start, info.value.end) == (start, end)
    assert info.value.object == text


@pytest.mark.parametrize("data,start,end,reason", [
    (b"ab\x80c", 2, 3, "illegal"),
    (b"\xa4\xa4\xff", 2, 3, "illegal"),
    (b"ab\xa4", 2, 3, "incomplete"),
    (b"\xa4\x30", 0, 1, "illegal"),
])
def test_decode_error_positions(data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as info:
        data.decode("icv-big5")
    assert (info.value.start, info.value.end) == (start, end)
    assert reason in info.value.reason


def test_encode_error_handlers():
    text = "caf\u00e9 中"
    assert text.encode("icv-big5", "ignore") == b"caf \xa4\xa4"
    assert text.encode("icv-big5", "replace") == b"caf? \xa4\xa4"
    assert text.encode("icv-big5", "hexescape") == b"cafNI--C3NI--A9 \xa4\xa4"
    # The modules find the transliteration library beside themselves.
    assert text.encode("icv-big5", "translit") == b"cafe \xa4\xa4"
    assert text.encode("icv-big5", "xmlcharrefreplace") == b"caf&#233; \xa4\xa4"
    assert text.encode("icv-big5", "backslashreplace") == b"caf\\xe9 \xa4\xa4"


def test_decode_error_handlers():
    data = b"a\x80b\xa4\xa4"
    assert data.decode("icv-big5", "ignore") == "ab中"
    assert data.decode("icv-big5", "replace") == "a\ufffdb中"
    assert data.decode("icv-big5", "hexescape") == "aIL--80b中"
    assert data.decode("icv-big5", "backslashreplace") == "a\\x80b中"
    assert b"ab\xa4".decode("icv-big5", "ignore") == "ab"


def test_random_input_raises_only_unicode_errors():
    rng = random.Random(1234)
    alphabet = "a中文é😀\ud800\x00～" + "".join(chr(rng.randrange(0x80, 0x3000)) for _ in range(40))
    for _ in range(300):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 30)))
        for errors in ("strict", "ignore", "replace", "translit", "hexescape", "backslashreplace"):
            try:
                text.encode("icv-big5", errors)
            except UnicodeEncodeError as exc:
                assert errors == "strict" and 0 <= exc.start < exc.end <= len(text)
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 30)))
        for errors in ("strict", "ignore", "replace", "hexescape", "backslashreplace"):
            try:
                data.decode("icv-big5", errors)
            except UnicodeDecodeError as exc:
                assert errors == "strict" and 0 <= exc.start < exc.end <= len(data)
