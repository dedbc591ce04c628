"""Python codecs over the installed icv conversion modules.

Importing the package registers a codec "icv-<code set>" for each code set
that an installed module converts from or to UTF-8: "icv-big5", and
"icv-cp950" and "icv-big5-hkscs" when their modules are installed. Besides
"strict", "ignore" and "replace", the error handlers "translit" and
"hexescape" are the modules' own; any other registered handler works too.
"""

import codecs

from . import _libicv
from .codec import make_codec_info

__all__ = ["available", "lookup"]

_PREFIXES = ("icv-", "icv_")


def available():
    """Codec names of the installed conversions, sorted."""
    names = set()
    for from_code, to_code in _libicv.installed_conversions():
        if from_code == "UTF-8":
            names.add("icv-" + to_code.lower())
        if to_code == "UTF-8":
            names.add("icv-" + from_code.lower())
    return sorted(names)


def lookup(name):
    """The CodecInfo for "icv-<code set>" (aliases and case as libicv takes
    them), or None."""
    name = name.lower()
    if not name.startswith(_PREFIXES):
        return None
    code = name[4:].replace("_", "-")
    known = {n[4:]: n for n in available()}
    for candidate in (code, code.upper()):
        try:
            probe = _libicv.Conversion(candidate, "UTF-8", 0)
        except LookupError:
            try:
                probe = _libicv.Conversion("UTF-8", candidate, 0)
            except LookupError:
                continue
        probe.close()
        canonical = known.get(code, name)
        return make_codec_info(canonical, candidate.upper())
    return None


codecs.register(lookup)
