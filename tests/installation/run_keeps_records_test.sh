#!/usr/bin/env bash
# The installation tests install from the build tree, which writes its
# install manifests: afterwards those of the user's own install must be as
# they were, or "uninstall" would remove the tests' scratch files instead.
#   run_keeps_records_test.sh BUILD_DIR C_COMPILER "C_FLAGS" GENERATOR STRIP
set -euo pipefail

build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir "$work/real"
for f in "$build_dir"/install_manifest*.txt "$build_dir"/install_created_dirs.txt; do
  if [[ -e $f ]]; then mv "$f" "$work/real/"; fi
done
trap 'rm -f "$build_dir"/install_manifest*.txt "$build_dir"/install_created_dirs.txt
      find "$work/real" -maxdepth 1 -type f -exec mv -t "$build_dir" {} +
      rm -rf "$work"' EXIT

printf '/usr/local/bin/icvconv\n' > "$build_dir/install_manifest.txt"
printf '/usr/local/share/doc/icv\n' > "$build_dir/install_created_dirs.txt"
(cd "$build_dir" && md5sum install_manifest.txt install_created_dirs.txt) > "$work/before"

"$here/run_uninstall_test.sh" "$build_dir" "$5" >/dev/null
"$here/run_capi_install_test.sh" "$build_dir" "$2" "$3" "$4" >/dev/null

(cd "$build_dir" && md5sum install_manifest.txt install_created_dirs.txt 2>&1) > "$work/after" || true
diff -u "$work/before" "$work/after" >&2 || { echo "the installation tests changed the build tree's install records" >&2; exit 1; }
leftover=$(find "$build_dir" -maxdepth 1 -name 'install_manifest_*.txt')
[[ -z $leftover ]] || { echo "the installation tests left $leftover" >&2; exit 1; }
echo "install records test: passed"
