"""Error handlers of Python's own around what the module holds, error ranges,
resets and state, and caller values that must give errors."""

import codecs
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import icv_codecs  # noqa: F401

CODECS = ("icv-big5", "icv-cp950", "icv-big5-hkscs")


def test_held_character_kept_when_next_chunk_needs_a_handler():
    # U+00CA waits for a possible U+0304; the next chunk's U+1F600 goes to
    # xmlcharrefreplace, and the held character must come out first.
    e = codecs.getincrementalencoder("icv-big5-hkscs")("xmlcharrefreplace")
    out = e.encode("\u00ca") + e.encode("\U0001F600") + e.encode("", final=True)
    assert out == b"\x88f&#128512;"
    assert out == "\u00ca\U0001F600".encode("icv-big5-hkscs", "xmlcharrefreplace")


def test_handler_does_not_split_a_composed_pair():
    text = "\u00ca\u0304\U0001F600"
    assert text.encode("icv-big5-hkscs", "xmlcharrefreplace") == b"\x88b&#128512;"
    with pytest.raises(UnicodeEncodeError) as info:
        text.encode("icv-big5-hkscs")
    assert (info.value.start, info.value.end) == (2, 3)
    seen = []

    def record(exc):
        seen.append((exc.start, exc.end))
        return "", exc.end
    codecs.register_error("test-record-range", record)
    text.encode("icv-big5-hkscs", "test-record-range")
    assert seen == [(2, 3)]


@pytest.mark.parametrize("held,after,expected", [
    ("\u00ca", "\u0304", b"?"),   # a held U+00CA must not compose after the reset
    ("\u00ea", "\u030c", b"?"),
    ("\u00ca", "", b""),          # nor come out at the next end of text
])
def test_encoder_reset_drops_held_character(held, after, expected):
    e = codecs.getincrementalencoder("icv-big5-hkscs")("replace")
    assert e.encode(held) == b""
    e.reset()
    assert e.encode(after, final=True) == expected


@pytest.mark.parametrize("name", CODECS)
def test_decoder_reset_drops_pending_bytes(name):
    d = codecs.getincrementaldecoder(name)()
    assert d.decode(b"\xa4") == ""
    d.reset()
    assert d.decode(b"\xa4\xa4", final=True) == "中"


@pytest.mark.parametrize("name", CODECS)
def test_decoder_state_carries_pending_bytes(name):
    d = codecs.getincrementaldecoder(name)()
    assert d.decode(b"a\xa4") == "a"
    state = d.getstate()
    assert state[0] == b"\xa4"
    other = codecs.getincrementaldecoder(name)()
    other.setstate(state)
    assert other.decode(b"\xa4", final=True) == "中"


@pytest.mark.parametrize("name", CODECS)
def test_encoder_state_carries_held_character(name):
    e = codecs.getincrementalencoder(name)("replace")
    first = e.encode("\u00ca")
    other = codecs.getincrementalencoder(name)("replace")
    other.setstate(e.getstate())
    assert first + other.encode("\u0304", final=True) == "\u00ca\u0304".encode(name, "replace")


def test_encoder_holds_composable_character_between_chunks():
    # Flushing after every chunk would write U+00CA alone (8866) and then
    # "?" for the mark.
    e = codecs.getincrementalencoder("icv-big5-hkscs")("replace")
    assert e.encode("ab\u00ca") == b"ab"
    assert e.encode("\u0304") == b"\x88b"
    assert e.encode("\u00ea") == b""
    assert e.encode("\u030c", final=True) == b"\x88\xa5"


def same_as_replace(exc):
    return "\ufffd", exc.end


codecs.register_error("test-same-as-replace", same_as_replace)


@pytest.mark.parametrize("name", CODECS)
@pytest.mark.parametrize("data", [
    b"\xa4\x80", b"\x80", b"\xff", b"\xa4\x30", b"\xc8\x40", b"\xf9\xfe", b"\xfe\xfe",
    b"\xa4\xa4\x80\xa4", b"x\xa4\x7f", b"\xa4\xff", b"\xa4",
])
def test_decode_error_end_is_what_the_module_takes(name, data):
    # A handler doing what "replace" does must give what the module gives.
    assert data.decode(name, "test-same-as-replace") == data.decode(name, "replace")


@pytest.mark.parametrize("data,start,end", [
    (b"\xa4\x80", 0, 2),
    (b"ab\xa4\x80c", 2, 4),
    (b"\x80", 0, 1),
    (b"ab\xa4", 2, 3),
])
def test_decode_error_ranges(data, start, end):
    with pytest.raises(UnicodeDecodeError) as info:
        data.decode("icv-big5")
    assert (info.value.start, info.value.end) == (start, end)


def test_handler_path_is_linear():
    # 15,993 characters, 1,777 of them without a Big5 code. Each handler
    # call once rescanned the rest of the text through a fresh conversion
    # (7.8 s); a linear pass takes milliseconds. The bound only catches a
    # blow-up of that kind, it measures nothing.
    text = ("中文字串測試ab\u00e9" * 1777)[:15993]
    assert text.count("\u00e9") == 1777
    started = time.perf_counter()
    out = text.encode("icv-big5", "xmlcharrefreplace")
    elapsed = time.perf_counter() - started
    assert out == text.replace("\u00e9", "&#233;").encode("icv-big5")
    assert elapsed < 2.0


BAD_CALLS = """
import codecs, icv_codecs
from icv_codecs import _icv
info = codecs.lookup("icv-big5")
calls = [
    lambda: info.encode(b"bytes"),
    lambda: info.encode("x", 5),
    lambda: info.encode("x", "no-such-handler-\\0"),
    lambda: info.encode("\\u00e9", "no-such-handler"),
    lambda: info.decode("text"),
    lambda: info.decode(b"\\x80", "no-such-handler"),
    lambda: info.decode(memoryview(b"abcd")[::2]),
    lambda: info.encode(),
    lambda: info.encode("x", errors="strict", final=True),
    lambda: _icv.Codec("icv-x", ""),
    lambda: _icv.Codec("icv-x", "BIG5\\0"),
    lambda: _icv.Codec("icv-x", "B" * 200),
    lambda: _icv.Codec("icv-x", "../../etc/passwd").encode("x"),
    lambda: _icv.Codec("icv-x", "NO-SUCH-SET").decode(b"x"),
    lambda: _icv.Codec.__new__(_icv.Codec).encode("\\u00e9"),
    lambda: _icv.Codec.__new__(_icv.Codec).decode(b"\\x80"),
    lambda: _icv.Codec("icv-big5", "BIG5").__init__("icv-x", "CP950"),
    lambda: codecs.lookup("icv-"),
    lambda: codecs.lookup("icv-big5\\0"),
    lambda: codecs.lookup("icv-" + "x" * 5000),
    lambda: codecs.getincrementaldecoder("icv-big5")().setstate((None, 0)),
    lambda: codecs.getincrementalencoder("icv-big5")().setstate(-1),
    lambda: info.encode("\\u00e9", "test-bad-answer"),
    lambda: info.encode("\\u00e9", "test-bad-position"),
    lambda: info.decode(b"\\x80", "test-bad-position"),
    lambda: info.decode(b"\\x80", "test-bytes-answer"),
]
codecs.register_error("test-bad-answer", lambda exc: (42, exc.end))
codecs.register_error("test-bad-position", lambda exc: ("x", 10 ** 6))
codecs.register_error("test-bytes-answer", lambda exc: (b"x", exc.end))
for call in calls:
    try:
        call()
    except (TypeError, ValueError, LookupError, UnicodeError, IndexError, BufferError):
        pass
    else:
        raise SystemExit("no error from %r" % call)
print("all refused")
"""


def test_caller_values_give_errors_not_an_abort():
    # In a child, so that an abort fails this test instead of ending pytest.
    child = subprocess.run([sys.executable, "-c", textwrap.dedent(BAD_CALLS)],
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == "all refused"


def test_threads_sharing_a_codec_get_their_own_results():
    # Each codec keeps one conversion per handler; a call that finds it taken
    # opens another. Threads switching mid-call must never see each other's.
    texts = ["\u00ca" + "中文%d" % i + "\u00e9" * (i % 3) + "\U0001F600" * (i % 2) for i in range(40)]
    handlers = ("strict", "replace", "xmlcharrefreplace", "ignore")
    expected = {}
    for text in texts:
        for errors in handlers:
            try:
                expected[text, errors] = text.encode("icv-big5-hkscs", errors)
            except UnicodeEncodeError as exc:
                expected[text, errors] = (exc.start, exc.end)
    failures = []

    def work(seed):
        order = [(t, e) for t in texts for e in handlers]
        order = order[seed:] + order[:seed]
        for _ in range(20):
            for text, errors in order:
                try:
                    got = text.encode("icv-big5-hkscs", errors)
                except UnicodeEncodeError as exc:
                    got = (exc.start, exc.end)
                if got != expected[text, errors]:
                    failures.append((text, errors, got))
                back = codecs.decode(b"\x88b\xa4\xa4", "icv-big5-hkscs")
                if back != "\u00ca\u0304\u4e2d":
                    failures.append(("decode", back))
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(previous)
    assert failures == []
