#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/demo.sh on the build folder, as a teacher runs it: once without a
# display (it starts an X server of its own and ends after the screenshot)
# and once with a display (the test's own X server; the script runs until
# the console is closed, which the test does once the screenshot is
# there). Each run must write its screenshot and leave no
# temporary folder behind. The runs take place in a process namespace of
# their own where one can be made, so that consoles of other users of the
# machine do not stop the demo's.
#
#   tests/package/demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)

for tool in Xvfb xdpyinfo xwininfo import jq; do
  command -v "$tool" >/dev/null || { echo "ÜBERSPRUNGEN: $tool fehlt"; exit 77; }
done

work=$(mktemp -d /tmp/korask-demo-test.XXXXXX)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  echo "FEHLER: $*" >&2
  for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

own_ns=()
for opts in "--pid --fork --mount-proc --kill-child" \
            "--user --map-root-user --pid --fork --mount-proc --kill-child"; do
  # shellcheck disable=SC2086
  if unshare $opts true 2>/dev/null; then
    read -r -a own_ns <<<"unshare $opts --"
    break
  fi
done

demo() {  # demo NAME [env assignments...]: runs the script in the background
  local name=$1
  shift
  mkdir -p "$work/$name.tmp"
  "${own_ns[@]}" env "$@" TMPDIR="$work/$name.tmp" KORA_DEMO_BUILD="$bin" KORA_DEMO_SHOT="$work/$name.png" \
    "$src/scripts/demo.sh" >"$work/$name.out" 2>&1 &
  demo_pid=$!
  pids+=("$demo_pid")
}
leftovers() { find "$work/$1.tmp" -mindepth 1 | head -n 5; }

# 1. Without a display: the script ends by itself.
demo headless -u DISPLAY
wait "$demo_pid" || die "demo.sh ohne Anzeige endet mit Fehler"
[ -s "$work/headless.png" ] || die "ohne Anzeige kein Bildschirmfoto"
grep -q "Bildschirmfoto der Konsole: $work/headless.png" "$work/headless.out" || die "der Pfad des Fotos fehlt"
[ -z "$(leftovers headless)" ] || die "ohne Anzeige bleibt zurück: $(leftovers headless)"

# 2. With a display: the screenshot is written while the console runs on;
# ending the script (as closing the console does) removes its folder.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb nennt keine Anzeige"
demo shown DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 300); do
  [ -s "$work/shown.png" ] && grep -q "Bildschirmfoto" "$work/shown.out" && break
  kill -0 "$demo_pid" 2>/dev/null || die "demo.sh mit Anzeige endet vor dem Foto"
  sleep 0.2
done
[ -s "$work/shown.png" ] || die "mit Anzeige kein Bildschirmfoto"
kill -0 "$demo_pid" 2>/dev/null || die "mit Anzeige endet die Konsole nach dem Foto"
# The teacher closes the console: the script ends with it.
console=$(pgrep -f -- "^$work/shown.tmp/korask-demo\.[^/]*/prog/korask\$" | head -n 1)
[ -n "$console" ] || die "mit Anzeige läuft keine Konsole"
kill "$console"
for _ in $(seq 100); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$demo_pid" 2>/dev/null && die "demo.sh endet nicht mit der Konsole"
wait "$demo_pid" 2>/dev/null || true
[ -z "$(leftovers shown)" ] || die "mit Anzeige bleibt zurück: $(leftovers shown)"
echo OK
