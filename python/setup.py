"""Builds the extension icv_codecs._icv against libicv.

Where icv.h and libicv are found:
  ICV_INCLUDE_DIR  the directory of icv.h (default: ../capi beside this
                   file when building from the source tree, else the
                   compiler's own search, e.g. /usr/include)
  ICV_LIBRARY_DIR  the directory of libicv.so (default: ../build/release/lib
                   beside this file when it exists, else the linker's own
                   search, e.g. /usr/lib/<triplet>)
A library directory outside the system's is also recorded as the
extension's run path, so that the installed codec finds that libicv,
unless ICV_NO_RUN_PATH=1 (a distribution package, which links the
packaged libicv).
"""

import os
import pathlib

from setuptools import Extension, setup

here = pathlib.Path(__file__).resolve().parent
tree = here.parent


def directory(variable, in_tree):
    value = os.environ.get(variable)
    if value:
        return [str(pathlib.Path(value).resolve())]
    return [str(in_tree)] if in_tree.is_dir() else []


include_dirs = directory("ICV_INCLUDE_DIR", tree / "capi")
if include_dirs and not (pathlib.Path(include_dirs[0]) / "icv.h").is_file():
    include_dirs = []
library_dirs = directory("ICV_LIBRARY_DIR", tree / "build" / "release" / "lib")
run_path = [] if os.environ.get("ICV_NO_RUN_PATH") == "1" else [
    d for d in library_dirs if not d.startswith(("/usr/lib", "/lib"))]

setup(ext_modules=[Extension(
    "icv_codecs._icv",
    sources=["icv_codecs/_icv.c", "icv_codecs/conversions.c", "icv_codecs/encode.c",
             "icv_codecs/decode.c", "icv_codecs/direct_tables.c"],
    depends=["icv_codecs/codec_state.h", "icv_codecs/direct_tables.h"],
    include_dirs=include_dirs,
    library_dirs=library_dirs,
    runtime_library_dirs=run_path,
    libraries=["icv"],
    extra_compile_args=["-std=gnu11", "-Wall", "-Wextra"],
)])
