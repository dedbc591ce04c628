"""Codec classes for one code set converted through libicv: encoding runs
the module UTF-8%<CODE>, decoding the module <CODE>%UTF-8."""

import codecs
import errno

from . import _libicv as icv

# Error handler names that the modules carry out themselves.
ENCODE_FLAGS = {
    "strict": 0,
    "ignore": icv.NON_ID_SKIP | icv.ILLEGAL_SKIP,
    "replace": icv.SUBST_INVALID,
    "translit": icv.NON_ID_TRANSLIT,
    "hexescape": icv.NON_ID_TO_HEX | icv.ILLEGAL_TO_HEX,
}
DECODE_FLAGS = {
    "strict": 0,
    "ignore": icv.ILLEGAL_SKIP,
    "replace": icv.SUBST_INVALID,
    "translit": 0,
    "hexescape": icv.ILLEGAL_TO_HEX,
}
# Handlers whose answer the module gives even where it counts a character
# as without an equivalent ("?", a transliteration, an escape, nothing).
TOLERANT = ("ignore", "replace", "translit", "hexescape")


def _utf8(text):
    # Lone surrogates reach the module, which has no code for them.
    return text.encode("utf-8", "surrogatepass")


class Encoder:
    """Encodes str to the code set, keeping what a chunk leaves open."""

    def __init__(self, name, code, errors):
        self.name, self.code, self.errors = name, code, errors
        self.conv = icv.Conversion(code, "UTF-8", ENCODE_FLAGS.get(errors, 0))

    def encode(self, text, final):
        data = _utf8(text)
        out, consumed, error, count = self.conv.convert(data)
        if error == 0 and (count == 0 or self.errors in TOLERANT):
            return out + self.conv.flush() if final else out
        if self.errors == "strict":
            bad = self._first_unconvertible(text, 0)
            self.conv.reset()
            raise self._error(text, bad)
        # A handler of Python's own: convert around each character it handles.
        self.conv.reset()
        return self._encode_with_handler(text, final)

    def _error(self, text, at):
        return UnicodeEncodeError(self.name, text, at, at + 1,
                                  "character without an equivalent in " + self.code)

    def _has_unconvertible(self, text):
        probe = icv.Conversion(self.code, "UTF-8", 0)
        try:
            _, _, error, count = probe.convert(_utf8(text))
            return error != 0 or count != 0
        finally:
            probe.close()

    def _first_unconvertible(self, text, start):
        """Index of the first character at or after `start` that the module
        cannot convert identically, or None."""
        if not self._has_unconvertible(text[start:]):
            return None
        lo, hi = start, len(text)  # the first such character is in [lo, hi)
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self._has_unconvertible(text[lo:mid]):
                hi = mid
            else:
                lo = mid
        return lo

    def _encode_with_handler(self, text, final):
        handler = codecs.lookup_error(self.errors)
        out = []
        pos = 0
        while pos < len(text):
            bad = self._first_unconvertible(text, pos)
            stop = len(text) if bad is None else bad
            out.append(self.conv.convert(_utf8(text[pos:stop]))[0])
            if bad is None:
                break
            replacement, pos = handler(self._error(text, bad))
            if pos < 0:
                pos += len(text)
            if isinstance(replacement, str):
                if self._has_unconvertible(replacement):
                    raise self._error(text, bad)
                replacement = self.conv.convert(_utf8(replacement))[0]
            out.append(bytes(replacement))
        if final:
            out.append(self.conv.flush())
        return b"".join(out)


class Decoder:
    """Decodes the code set to str, holding a character cut by a chunk."""

    def __init__(self, name, code, errors):
        self.name, self.code, self.errors = name, code, errors
        self.conv = icv.Conversion("UTF-8", code, DECODE_FLAGS.get(errors, 0))
        self.pending = b""

    def decode(self, data, final):
        """Returns (text, consumed): bytes of `data` not consumed stay in
        `self.pending` when not final."""
        data = self.pending + bytes(data)
        self.pending = b""
        out = []
        pos = 0
        while True:
            chunk, consumed, error, _ = self.conv.convert(data[pos:])
            out.append(chunk)
            pos += consumed
            if error == 0:
                break
            if error == errno.EINVAL and not final:
                self.pending = data[pos:]
                break
            end = len(data) if error == errno.EINVAL else pos + self._illegal_length(data[pos:])
            reason = ("incomplete multibyte sequence" if error == errno.EINVAL
                      else "illegal multibyte sequence")
            replacement, pos = self._handle(data, pos, end, reason)
            out.append(replacement)
            if pos >= len(data):
                break
        if final:
            out.append(self.conv.flush())
        return b"".join(out).decode("utf-8", "surrogatepass")

    def _illegal_length(self, data):
        # Each illegal sequence becomes one "?": with room for exactly one
        # byte, the module stops right after the first sequence.
        probe = icv.Conversion("UTF-8", self.code, icv.SUBST_INVALID)
        try:
            _, consumed, _, _ = probe.convert(data[:8], room=1)
            return max(1, consumed)
        finally:
            probe.close()

    def _replacement(self):
        # What the module writes for illegal input, asked of the module.
        probe = icv.Conversion("UTF-8", self.code, icv.SUBST_INVALID)
        try:
            return probe.convert(b"\xff")[0]
        finally:
            probe.close()

    def _handle(self, data, start, end, reason):
        """What replaces data[start:end], as UTF-8, and where to go on."""
        if self.errors == "ignore":
            return b"", end
        if self.errors == "replace":
            return self._replacement(), end
        if self.errors == "hexescape":
            return b"".join(b"IL--%02X" % b for b in data[start:end]), end
        exc = UnicodeDecodeError(self.name, data, start, end, reason)
        if self.errors in ("strict", "translit"):
            raise exc
        replacement, pos = codecs.lookup_error(self.errors)(exc)
        if pos < 0:
            pos += len(data)
        return replacement.encode("utf-8", "surrogatepass"), pos


def make_codec_info(name, code):
    """The CodecInfo of one code set."""

    def encode(text, errors="strict"):
        return Encoder(name, code, errors).encode(text, True), len(text)

    def decode(data, errors="strict"):
        data = bytes(data)
        return Decoder(name, code, errors).decode(data, True), len(data)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._encoder = Encoder(name, code, errors)

        def encode(self, text, final=False):
            return self._encoder.encode(text, final)

        def reset(self):
            self._encoder.conv.reset()

    class IncrementalDecoder(codecs.IncrementalDecoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._decoder = Decoder(name, code, errors)

        def decode(self, data, final=False):
            return self._decoder.decode(data, final)

        def reset(self):
            self._decoder.conv.reset()
            self._decoder.pending = b""

        def getstate(self):
            return self._decoder.pending, 0

        def setstate(self, state):
            self._decoder.pending = state[0]

    class StreamWriter(codecs.StreamWriter):
        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._encoder = Encoder(name, code, errors)

        def encode(self, text, errors="strict"):
            return self._encoder.encode(text, False), len(text)

    class StreamReader(codecs.StreamReader):
        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._decoder = Decoder(name, code, errors)

        def decode(self, data, errors="strict"):
            # codecs.StreamReader keeps the bytes not consumed for next time.
            text = self._decoder.decode(data, False)
            held = len(self._decoder.pending)
            self._decoder.pending = b""
            return text, len(data) - held

    return codecs.CodecInfo(encode, decode, name=name,
                            incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder,
                            streamwriter=StreamWriter, streamreader=StreamReader)
