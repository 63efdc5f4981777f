#!/usr/bin/env bash
# The console on the bundled simulated classroom.
#
# Installs what is missing, builds, starts korasim with the default scenario
# (server on 127.0.0.1, pupil PCs on 127.0.1.x) and the console configured
# for it: a kora_sk.cfg beside a copy of the program in a temporary folder,
# the teacher PC's address from the scenario given through KORA_EIGENE_IP.
# Without a display both run under Xvfb; once the room has appeared, a
# screenshot is written and its path printed, and both end. With a display
# the console runs until the teacher closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
scripts/build.sh build

if [ ! -x build/app/gtk/korask ] || [ ! -x build/sim/korasim ]; then
  echo "korask oder korasim fehlt im Build: das Hauptfenster braucht Einstellungen, Raumansicht und Serververbindung." >&2
  exit 1
fi

work=$(mktemp -d /tmp/korask-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The simulated classroom: a fixed loopback block of its own.
build/sim/korasim --scenario sim/scenarios/default.json --pc-net 127.0.1 \
  --server-addr 127.0.0.1 --server-port 0 --pc-port 0 \
  --journal "$work/journal.log" --ready-file "$work/ready.json" >"$work/korasim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/ready.json" ] && break; sleep 0.1; done
[ -s "$work/ready.json" ] || { cat "$work/korasim.out" >&2; echo "korasim startet nicht" >&2; exit 1; }

server_port=$(jq -r .server_port "$work/ready.json")
pc_port=$(jq -r .pc_port "$work/ready.json")
teacher_ip=$(jq -r '[.pcs[] | select(.teacher)][0].ip // "127.0.1.100"' "$work/ready.json")
teacher=$(jq -r '.teachers[0].user // "lehrer"' sim/scenarios/default.json)

# The program folder: the program, its glyphs and the configuration.
prog="$work/prog"
mkdir -p "$prog" "$work/home"
cp build/app/gtk/korask "$prog/"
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
LoginLoop=5000
GetScreenAbfragen=${KORA_DEMO_SCREENS:-0}
[KoraDienst]
Port=$pc_port
CFG

export KORA_EIGENE_IP="$teacher_ip"
export USER="$teacher"

if [ -n "${DISPLAY:-}" ]; then
  "$prog/korask"
  exit 0
fi

# No display: a virtual one for both.
for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$prog/korask" >"$work/korask.out" 2>&1 &
pids+=($!)
# The room has appeared once the PC list was asked for and the menus
# were updated after it.
for _ in $(seq 150); do
  if grep -q "GROO" "$work/journal.log" 2>/dev/null && grep -q "AktualisiereMenue END" "$work/kora_sk.log" 2>/dev/null; then
    break
  fi
  sleep 0.2
done
sleep 1
shot="$root/build/korask-demo.png"
import -window root "$shot"
echo "Bildschirmfoto der Konsole: $shot"
echo "Protokolle: $work"
