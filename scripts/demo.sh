#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The console on the bundled simulated classroom.
#
# Installs what is missing, builds, starts korasim with the default scenario
# (server on 127.0.0.1, pupil PCs on 127.0.1.x: nothing leaves the machine)
# and the console configured for it: a kora_sk.cfg beside a copy of the
# program in a temporary folder, the teacher PC's address from the scenario
# given through KORA_EIGENE_IP, the teacher's name as USER.
#
# Once the room has appeared a screenshot of the console is written and its
# path printed. With a display the console then runs on until the teacher
# closes it; korasim ends with it. Without a display both run under an Xvfb
# of their own (the X server picks a free display number) and end after the
# screenshot. The temporary folder is removed when the script ends, however
# it ends.
#
# The console polls the pupil PCs for their users and thumbnails and shows
# the live thumbnail grid; KORA_DEMO_SCREENS=0 shows the PC list instead;
# KORA_DEMO_SHOT=file chooses the screenshot file. KORA_DEMO_BUILD=folder
# takes the program from a build folder that is already there (no set-up,
# no build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ -n "${KORA_DEMO_BUILD:-}" ]; then
  build=$KORA_DEMO_BUILD
else
  scripts/setup.sh
  scripts/build.sh build
  build=build
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korask-demo.XXXXXX")
pids=()
cleanup() {
  local p
  # Last started first: the console, the display, the classroom.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[$i]}
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FEHLER: $*" >&2
  for f in korasim.out korask.out xvfb.out; do
    [ -s "$work/$f" ] && { echo "--- $f" >&2; tail -n 20 "$work/$f" >&2; }
  done
  [ -s "$work/kora_sk.log" ] && { echo "--- kora_sk.log" >&2; tail -n 20 "$work/kora_sk.log" >&2; }
  exit 1
}

# The simulated classroom on a loopback block of its own.
"$build/sim/korasim" --scenario sim/scenarios/default.json --pc-net 127.0.1 \
  --server-addr 127.0.0.1 --server-port 0 --pc-port 0 \
  --journal "$work/journal.log" --ready-file "$work/ready.json" >"$work/korasim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/ready.json" ] && break; sleep 0.1; done
[ -s "$work/ready.json" ] || fail "korasim meldet sich nicht bereit"

server_port=$(jq -r .server_port "$work/ready.json")
pc_port=$(jq -r .pc_port "$work/ready.json")
teacher_ip=$(jq -r '[.pcs[] | select(.teacher)][0].ip' "$work/ready.json")
teacher=$(jq -r '.teachers[0].user' sim/scenarios/default.json)
[ -n "$teacher_ip" ] && [ "$teacher_ip" != null ] || fail "kein Lehrer-PC im Szenario"

# The program folder: the program, its glyphs and the configuration.
prog="$work/prog"
mkdir -p "$prog"
cp "$build/app/gtk/korask" "$prog/"
cp -r app/gtk/glyphs "$prog/"
cat >"$prog/kora_sk.cfg" <<CFG
[Programm]
Name=KoraSK Demo
ServerIP=127.0.0.1
Port=$server_port
UseAuth=2
FixedPosition=0
xpos=20
ypos=20
debug=1
DebugLog=1
DebugLogPfad=$work/kora_sk.log
MenueVisible=1
StartWithScreens=1
GetScreenAbfragen=${KORA_DEMO_SCREENS:-1}
GetinfoAbfragen=1
GetInfoLoop=${KORA_DEMO_LOOP:-600}
[KoraDienst]
Port=$pc_port
CFG

# The console starts only once per machine.
if running=$(pgrep -x korask); then
  fail "korask läuft schon (Prozess $(echo $running | tr '\n' ' ')): bitte erst beenden"
fi

export KORA_EIGENE_IP="$teacher_ip"
export USER="$teacher"

if [ -z "${DISPLAY:-}" ]; then
  # No display: a virtual one; the X server picks a free number.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb nennt keine Anzeige"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  own_display=1
fi
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "keine Anzeige: $DISPLAY"

"$prog/korask" >"$work/korask.out" 2>&1 &
pids+=($!)
console=$!

# The room has appeared once its PC list was asked for and the menus were
# updated after it.
appeared=0
for _ in $(seq 150); do
  kill -0 "$console" 2>/dev/null || fail "die Konsole hat sich beendet"
  if grep -q '"code":"GROO"' "$work/journal.log" 2>/dev/null &&
     grep -q "AktualisiereMenue END" "$work/kora_sk.log" 2>/dev/null; then
    appeared=1
    break
  fi
  sleep 0.2
done
[ "$appeared" = 1 ] || fail "der Raum ist nicht erschienen"
# With thumbnails: wait until the switched-on PCs have sent their pictures.
if [ "${KORA_DEMO_SCREENS:-1}" = 1 ]; then
  want=$(jq '[.pcs[] | select(.room == "R101" and (.teacher | not))] | length - 1' "$work/ready.json")
  for _ in $(seq 150); do
    got=$(grep -c '"code":"ENDE"' "$work/journal.log" 2>/dev/null || true)
    [ "${got:-0}" -ge "$want" ] && break
    sleep 0.2
  done
fi
sleep 1.5  # let the window paint

shot=${KORA_DEMO_SHOT:-$root/build/korask-demo.png}
window=$(xwininfo -root -tree | awk '/"KoraSK Demo"/ { print $1; exit }')
if [ -n "$window" ]; then
  import -window "$window" "$shot"
else
  import -window root "$shot"
fi
echo "Bildschirmfoto der Konsole: $shot"

# With the teacher's display the console runs until it is closed.
if [ -z "${own_display:-}" ]; then
  wait "$console" || true
fi
