#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, skipping
# what is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev libbenchmark-dev
          libclang-rt-14-dev libicu-dev zlib1g-dev binutils xxd pkgconf
          libopencc-dev python3 python3-dev python3-pytest python3-setuptools python3-pip
          python3-wheel python3-venv
          scdoc man-db bsdutils
          dpkg-dev debhelper dh-python python3-all python3-all-dev pybuild-plugin-pyproject lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
