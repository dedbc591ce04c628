# shellcheck shell=bash disable=SC2154
# Sourced by the tests that run "cmake --install" on a build tree: the
# install manifests and the record of created directories that the tests'
# installs write into the build tree are put back as they were afterwards,
# so that a later "uninstall" of the build still removes what the user
# installed. Needs $work (a scratch directory) and $build_dir.
saved_records="$work/saved-install-records"
mkdir "$saved_records"
for f in "$build_dir"/install_manifest*.txt "$build_dir"/install_created_dirs.txt; do
  if [[ -e $f ]]; then mv "$f" "$saved_records/"; fi
done
restore_install_records() {
  rm -f "$build_dir"/install_manifest*.txt "$build_dir"/install_created_dirs.txt
  if [[ -d $saved_records ]]; then
    find "$saved_records" -maxdepth 1 -type f -exec mv -t "$build_dir" {} +
  fi
}
