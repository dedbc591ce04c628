"""Python codecs over the installed icv conversion modules.

Importing the package registers a codec "icv-<code set>" for each code set
that an installed module converts from or to UTF-8: "icv-big5", and
"icv-cp950" and "icv-big5-hkscs" when their modules are installed. Besides
"strict", "ignore" and "replace", the error handlers "translit" and
"hexescape" are the modules' own; any other registered handler works too.
"""

import codecs
import threading

from . import _icv
from .codec import make_codec_info

__all__ = ["available", "lookup"]

_PREFIXES = ("icv-", "icv_")
_known = {}
_known_lock = threading.Lock()


def available():
    """Codec names of the installed conversions, sorted."""
    names = set()
    for from_code, to_code in _icv.installed_conversions():
        if from_code == "UTF-8":
            names.add("icv-" + to_code.lower())
        if to_code == "UTF-8":
            names.add("icv-" + from_code.lower())
    return sorted(names)


def lookup(name):
    """The CodecInfo for "icv-<code set>" (aliases and case as libicv takes
    them), or None."""
    name = name.lower()
    if not name.startswith(_PREFIXES) or "\0" in name or len(name) > 60:
        return None
    code = name[4:].replace("_", "-")
    if not code:
        return None
    with _known_lock:
        if code in _known:
            return _known[code]
        canonical = {n[4:]: n for n in available()}.get(code, name)
        info = None
        for candidate in (code, code.upper()):
            codec = _icv.Codec(canonical, candidate.upper())
            if codec.can(0) or codec.can(1):
                info = make_codec_info(codec)
                break
        _known[code] = info
        return info


codecs.register(lookup)
