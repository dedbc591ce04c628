#!/usr/bin/env bash
# Runs the Python codec tests against the built libicv and modules.
#   run_pytest.sh LIBICV SOURCE_DIR
# Exit 77 (skipped) when the Debian python3 or its pytest is missing; any
# pytest outcome but "all passed" fails, "no tests collected" included.
set -uo pipefail
libicv=$1
source_dir=$2
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3 || true)
if [[ -z $python ]] || ! "$python" -c 'import pytest' 2>/dev/null; then
  echo "python3 with pytest not found: skipped"
  exit 77
fi
export ICV_LIBRARY=$libicv
export ICV_TESTDATA_DIR="$source_dir/testdata"
export PYTHONPATH="$source_dir/python${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
"$python" -m pytest -q -p no:cacheprovider "$source_dir/python/tests"
rc=$?
[[ $rc -eq 0 ]] || { echo "pytest exit status $rc"; exit 1; }
