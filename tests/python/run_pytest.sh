#!/usr/bin/env bash
# Runs the Python codec tests against the package built in the build tree.
#   run_pytest.sh PACKAGE_DIR SOURCE_DIR PYTHON
# Exit 77 (skipped) when the interpreter's pytest is missing; any pytest
# outcome but "all passed" fails, "no tests collected" included.
set -uo pipefail
package_dir=$1
source_dir=$2
python=$3
if ! "$python" -c 'import pytest' 2>/dev/null; then
  echo "pytest not found for $python: skipped"
  exit 77
fi
export ICV_TESTDATA_DIR="$source_dir/testdata"
export PYTHONPATH="$package_dir${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
"$python" -m pytest -q -p no:cacheprovider "$source_dir/python/tests"
rc=$?
[[ $rc -eq 0 ]] || { echo "pytest exit status $rc"; exit 1; }
