#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzz targets (fuzz/): builds them with clang into build-fuzz and runs them.
#
#   scripts/fuzz.sh                     build, then run every target briefly on its corpus
#   scripts/fuzz.sh --build             build only
#   scripts/fuzz.sh --smoke [RUNS]      every target, RUNS runs each (default 2000) on its seed corpus,
#                                       with a fixed seed so that the run is the same every time
#   scripts/fuzz.sh TARGET [SECONDS]    a campaign of SECONDS (default 600) for one target
#   scripts/fuzz.sh all [SECONDS]       a campaign for every target, one after another
#
# A campaign runs with -len_control=0 and -max_len=300000; FUZZ_SEED=N
# fixes libFuzzer's seed.
#
# Campaigns keep what they learn in build-fuzz/campaign/TARGET (the committed
# seed corpus in fuzz/corpus/TARGET is only read) and write crashes to
# build-fuzz/artifacts/TARGET/; a crash found belongs in fuzz/corpus/TARGET
# as a regression case once it is mended. The last line of each run gives
# runs and exec/s.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
max_len=300000  # above kMaxReplyBytes (262144) and the PC header bound (65536)

build() {
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKORA_FUZZ=ON -DKORA_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --target fuzz_all -j "$(nproc)"
}

dict_of() {
  if [ -f "fuzz/dict/$1.dict" ]; then echo "fuzz/dict/$1.dict"; else echo "fuzz/dict/wire.dict"; fi
}

targets() { grep -v '^$' "$dir/fuzz_targets.txt"; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

smoke() {
  local runs=$1 t work
  for t in $(targets); do
    work=$(mktemp -d)
    echo "== $t ($runs runs)"
    mkdir -p "$dir/artifacts/$t"
    status=0
    "$dir/fuzz/$t" -runs="$runs" -seed=1 -dict="$(dict_of "$t")" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t/" "$work" "fuzz/corpus/$t" >"$work.log" 2>&1 || status=$?
    grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec|ERROR|INVARIANT|Done" "$work.log" || true
    rm -rf "$work" "$work.log"
    if [ "$status" -ne 0 ]; then echo "FEHLER: $t ist abgebrochen (Status $status)"; return 1; fi
  done
}

campaign() {
  local t=$1 secs=$2
  mkdir -p "$dir/campaign/$t" "$dir/artifacts/$t"
  echo "== $t: $secs s"
  # Length control off and a length above the largest bound (a reply of
  # 262144 bytes, a PC header of 64 KiB): long inputs come from the start,
  # not only after hours.
  "$dir/fuzz/$t" -max_total_time="$secs" -dict="$(dict_of "$t")" -max_len="$max_len" -len_control=0 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t/" \
    ${FUZZ_SEED:+-seed="$FUZZ_SEED"} "$dir/campaign/$t" "fuzz/corpus/$t"
}

case "${1:-}" in
  "") build; smoke 2000 ;;
  --build) build ;;
  --smoke) smoke "${2:-2000}" ;;
  all) for t in $(targets); do campaign "$t" "${2:-600}"; done ;;
  *) campaign "$1" "${2:-600}" ;;
esac
