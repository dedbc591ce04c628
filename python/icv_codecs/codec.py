"""Codec classes for one code set converted through libicv: encoding runs
the module UTF-8%<CODE>, decoding the module <CODE>%UTF-8. The conversions
themselves are the C extension's; these classes keep what a chunk leaves
open."""

import codecs


def make_codec_info(codec):
    """The CodecInfo of one code set, over an `_icv.Codec`."""
    encode_part = codec.encode_part
    decode_part = codec.decode_part

    class IncrementalEncoder(codecs.IncrementalEncoder):
        """Holds back a last character that may compose with the next chunk."""

        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._held = ""

        def encode(self, text, final=False):
            if self._held:
                text = self._held + text
            out, held = encode_part(text, self.errors, final)
            self._held = text[held:]
            return out

        def reset(self):
            self._held = ""

        def getstate(self):
            return ord(self._held) if self._held else 0

        def setstate(self, state):
            self._held = chr(state) if state else ""

    class IncrementalDecoder(codecs.IncrementalDecoder):
        """Holds the bytes of a character cut off at the end of a chunk."""

        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._pending = b""

        def decode(self, data, final=False):
            if self._pending:
                data = self._pending + data
                self._pending = b""
            elif not isinstance(data, bytes):
                data = bytes(data)
            text, consumed = decode_part(data, self.errors, final)
            if consumed < len(data):
                self._pending = data[consumed:]
            return text

        def reset(self):
            self._pending = b""

        def getstate(self):
            return self._pending, 0

        def setstate(self, state):
            self._pending = bytes(state[0])

    class StreamWriter(codecs.StreamWriter):
        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._encoder = IncrementalEncoder(errors)

        def encode(self, text, errors="strict"):
            self._encoder.errors = errors
            return self._encoder.encode(text), len(text)

        def reset(self):
            self._encoder.reset()
            super().reset()

    class StreamReader(codecs.StreamReader):
        def decode(self, data, errors="strict"):
            # codecs.StreamReader keeps the bytes not consumed for next time.
            return decode_part(data, errors, False)

    return codecs.CodecInfo(codec.encode, codec.decode, name=codec.name,
                            incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder,
                            streamwriter=StreamWriter, streamreader=StreamReader)
