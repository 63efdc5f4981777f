#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages with CPack: korask (the console) and korask-sim
# (the simulated classroom), into <build folder>/packages, and prints their
# paths.
#
#   scripts/package.sh                       # install what is missing, build, package
#   scripts/package.sh --no-build DIR [OUT]  # package the built folder DIR into OUT
#
# The packages install below /usr, with the configuration in /etc/korask.
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
if [ "${1:-}" = --no-build ]; then
  build=0
  shift
fi
dir=${1:-build}
out=${2:-$dir/packages}

if [ "$build" = 1 ]; then
  scripts/setup.sh
  scripts/build.sh "$dir"
fi
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FEHLER: $tool fehlt (Pakete cmake, dpkg-dev)" >&2; exit 1; }
done
[ -f "$dir/CPackConfig.cmake" ] || { echo "FEHLER: $dir ist kein Build-Ordner" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb
(cd "$dir" && cpack --config CPackConfig.cmake -B "$out" >"$out/cpack.log" 2>&1) || {
  tail -n 30 "$out/cpack.log" >&2
  exit 1
}
ls "$out"/*.deb
