#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test: once as a normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer, after
# checking the include rules (scripts/layers.sh); the fuzz targets are built
# with clang and run briefly (KORA_SKIP_FUZZ=1 skips).
# Window tests need a display: without one, the tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The include rules: every include points down (fails on an upward one).
scripts/layers.sh
# Every source file names its licence (fails on a file without it).
scripts/spdx.sh

run_ctest() {
  local dir=$1
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir "$dir" --output-on-failure
  else
    ctest --test-dir "$dir" --output-on-failure
  fi
}

scripts/build.sh build
run_ctest build

# The fuzz targets: built with clang and run briefly on their seed corpora
# (a few thousand runs each; scripts/fuzz.sh runs long campaigns).
if [ "${KORA_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh --build
  scripts/fuzz.sh --smoke 2000
fi

if [ "${KORA_SKIP_SANITIZE:-0}" != 1 ]; then
  scripts/build.sh build-asan -DKORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan
fi
