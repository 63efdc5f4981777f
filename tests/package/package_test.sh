#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages as a school gets them: built by scripts/package.sh
# from the build folder, unpacked into a throw-away root (dpkg -x, nothing
# is installed on this machine), their files and control data checked,
# lintian run on them when it is there, and the installed console started
# from that root by the desktop entry's command, on the installed korasim,
# under a display of its own. Its tool bar must show the glyphs from the
# installed data folder: the start-up note names that folder, and the tool
# bar's picture equals the one of the program started beside its glyphs
# from the build folder, and has far more coloured pixels than the tool bar
# of a console without glyphs (text captions). The run must leave nothing
# in the package's folders (so that removing the package leaves nothing
# behind). KORA_PACKAGE_TEST_SHOTS=DIR keeps the pictures.
#
#   tests/package/package_test.sh SOURCE_DIR BUILD_DIR
#
# Exit status 77 (skipped, with a message) where dpkg-deb, dpkg-shlibdeps
# or cpack is missing.
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)

for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "ÜBERSPRUNGEN: $tool fehlt, die Pakete werden nicht gebaut"
    exit 77
  fi
done

work=$(mktemp -d /tmp/korask-package-test.XXXXXX)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pkill -TERM -P "${pids[$i]}" 2>/dev/null || true  # a console inside unshare
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FEHLER: $*" >&2
  failures=$((failures + 1))
}
die() {
  echo "FEHLER: $*" >&2
  for f in "$work"/*.out "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# ---------------------------------------------------------------- build
"$src/scripts/package.sh" --no-build "$bin" "$work/deb" >"$work/package.out" 2>&1 ||
  die "scripts/package.sh"
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$bin/CPackConfig.cmake")
console_deb="$work/deb/korask_${version}_${arch}.deb"
sim_deb="$work/deb/korask-sim_${version}_${arch}.deb"
[ -f "$console_deb" ] || die "kein $console_deb ($(ls "$work/deb"))"
[ -f "$sim_deb" ] || die "kein $sim_deb"
echo "Pakete: $(basename "$console_deb") $(basename "$sim_deb")"

# ---------------------------------------------------------- control data
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$console_deb" Package)" = korask ] || fail "Paketname korask"
[ "$(field "$sim_deb" Package)" = korask-sim ] || fail "Paketname korask-sim"
console_depends=$(field "$console_deb" Depends)
sim_depends=$(field "$sim_deb" Depends)
echo "korask hängt ab von: $console_depends"
echo "korask-sim hängt ab von: $sim_depends"
# shlibdeps found the libraries; the SVG loader and the programs the
# console runs are named by hand.
for dep in libgtkmm-3.0 libglibmm-2.4 libc6 librsvg2-common procps; do
  grep -q "$dep" <<<"$console_depends" || fail "korask: Abhängigkeit $dep fehlt"
done
for dep in libglibmm-2.4 libcairo2 libc6; do
  grep -q "$dep" <<<"$sim_depends" || fail "korask-sim: Abhängigkeit $dep fehlt"
done
grep -q gtkmm <<<"$sim_depends" && fail "korask-sim braucht gtkmm nicht"
mkdir -p "$work/control"
dpkg-deb -e "$console_deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = /etc/korask/kora_sk.cfg ] || fail "conffiles: $(cat "$work/control/conffiles")"

# ---------------------------------------------------------------- files
dpkg-deb -c "$console_deb" | awk '{ print $6 }' | sed 's|^\./|/|' | sort >"$work/console.files"
dpkg-deb -c "$sim_deb" | awk '{ print $6 }' | sed 's|^\./|/|' | sort >"$work/sim.files"
grep -q korasim "$work/console.files" && fail "korask enthält korasim"
grep -q -e /usr/lib/korask -e /usr/share/korask/ "$work/sim.files" && fail "korask-sim enthält Teile der Konsole"

root="$work/root"
mkdir -p "$root"
dpkg -x "$console_deb" "$root"
dpkg -x "$sim_deb" "$root"

expect_file() { [ -f "$root$1" ] || fail "Datei fehlt: $1"; }
expect_link() {
  [ -L "$root$1" ] || { fail "kein Verweis: $1"; return; }
  [ "$(readlink "$root$1")" = "$2" ] || fail "$1 zeigt auf $(readlink "$root$1"), nicht auf $2"
}
expect_link /usr/bin/korask ../lib/korask/korask
[ -x "$root/usr/lib/korask/korask" ] || fail "/usr/lib/korask/korask fehlt oder ist nicht ausführbar"
expect_link /usr/lib/korask/kora_sk.cfg /etc/korask/kora_sk.cfg
expect_file /etc/korask/kora_sk.cfg
[ -x "$root/usr/bin/korasim" ] || fail "/usr/bin/korasim fehlt"
expect_file /usr/share/korask-sim/scenarios/default.json
for svg in "$src"/app/gtk/glyphs/*.svg; do expect_file "/usr/share/korask/glyphs/$(basename "$svg")"; done
expect_file /usr/share/applications/korask.desktop
expect_file /usr/share/icons/hicolor/scalable/apps/korask.svg
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/korask.png"
  [ -f "$png" ] || { fail "Symbol $size fehlt"; continue; }
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null || echo "${size}x${size}")" = "${size}x${size}" ] ||
    fail "Symbol $size hat die falsche Größe"
done
for page in korask korasim; do
  expect_file "/usr/share/man/man1/$page.1.gz"
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    LC_ALL=C.UTF-8 man -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q EXIT-STATUS ||
      fail "man $page zeigt keinen Abschnitt EXIT-STATUS"
  fi
done
for pkg in korask korask-sim; do
  expect_file "/usr/share/doc/$pkg/copyright"
  expect_file "/usr/share/doc/$pkg/changelog.gz"
done
# The guides, with every picture they show; man korask names both.
for doc in lehrer.md admin.md; do
  expect_file "/usr/share/doc/korask/$doc"
  cmp -s "$src/docs/$doc" "$root/usr/share/doc/korask/$doc" || fail "/usr/share/doc/korask/$doc ist nicht docs/$doc"
  for png in $(grep -o '](screenshots/[a-z_]*\.png)' "$src/docs/$doc" | sed 's/^](//; s/)$//' | sort -u); do
    expect_file "/usr/share/doc/korask/$png"
  done
done
if command -v man >/dev/null; then
  manpage=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$root/usr/share/man/man1/korask.1.gz" 2>/dev/null)
  for doc in lehrer.md admin.md; do
    grep -q "/usr/share/doc/korask/$doc" <<<"$manpage" || fail "man korask nennt /usr/share/doc/korask/$doc nicht"
  done
fi
# The programs carry the distribution's hardening: position independent,
# RELRO with immediate binding, stack protector (lintian checks the
# fortified functions).
hardened() {  # hardened FILE NAME
  local f=$1 name=$2 header segments dynamic symbols
  header=$(LC_ALL=C readelf -h "$f")
  segments=$(LC_ALL=C readelf -lW "$f")
  dynamic=$(LC_ALL=C readelf -dW "$f")
  symbols=$(LC_ALL=C readelf --dyn-syms -W "$f")
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fail "$name ist nicht PIE"
  grep -q GNU_RELRO <<<"$segments" || fail "$name ohne RELRO"
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name ohne sofortige Bindung (-z now)"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$name ohne Stack-Schutz"
}
if command -v readelf >/dev/null; then
  hardened "$root/usr/lib/korask/korask" korask
  hardened "$root/usr/bin/korasim" korasim
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/korask.desktop" || fail "Desktop-Eintrag ungültig"
fi
grep -qx 'Categories=Education;' "$root/usr/share/applications/korask.desktop" || fail "Kategorie Education fehlt"
command -v file >/dev/null && file "$root/usr/lib/korask/korask" | grep -q "not stripped" && fail "korask ist nicht gestrippt"

# -------------------------------------------------------------- lintian
if command -v lintian >/dev/null; then
  # -I: the hardening tags are information tags.
  lintian -I --tag-display-limit 0 "$console_deb" "$sim_deb" >"$work/lintian.txt" 2>&1 || true
  echo "--- lintian"
  cat "$work/lintian.txt"
  grep -q '^E: ' "$work/lintian.txt" && fail "lintian meldet Fehler"
  grep -q '^W: ' "$work/lintian.txt" && fail "lintian meldet Warnungen"
  grep -q 'hardening-' "$work/lintian.txt" && fail "lintian meldet fehlende Härtung"
else
  echo "lintian fehlt: nicht geprüft"
fi

# ------------------------------------------------ the installed program
run_checks() {
  [ "$failures" = 0 ] || { echo "$failures Fehler" >&2; exit 1; }
  echo "OK"
  exit 0
}
for tool in Xvfb xdpyinfo xwininfo import convert compare jq; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool fehlt: das installierte Programm wird nicht gestartet"
    run_checks
  fi
done

# A display of its own: the X server picks a free number and writes it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb nennt keine Anzeige"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || die "Xvfb startet nicht"

# The installed simulated classroom, on a loopback block of its own.
started=0
for block in $(shuf -i 150-250 -n 8); do
  rm -f "$work/ready.json"
  "$root/usr/bin/korasim" --scenario "$root/usr/share/korask-sim/scenarios/default.json" \
    --pc-net "127.0.$block" --server-addr 127.0.0.1 --server-port 0 --pc-port 0 \
    --journal "$work/journal.log" --ready-file "$work/ready.json" >"$work/korasim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    [ -s "$work/ready.json" ] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$work/ready.json" ]; then
    pids+=("$sim")
    started=1
    break
  fi
  wait "$sim" 2>/dev/null || true
done
[ "$started" = 1 ] || die "korasim meldet sich nicht bereit"
server_port=$(jq -r .server_port "$work/ready.json")
pc_port=$(jq -r .pc_port "$work/ready.json")
teacher_ip=$(jq -r '[.pcs[] | select(.teacher)][0].ip' "$work/ready.json")
teacher=$(jq -r '.teachers[0].user' "$root/usr/share/korask-sim/scenarios/default.json")

config() {  # config FILE NAME LOG
  cat >"$1" <<CFG
[Programm]
Name=$2
ServerIP=127.0.0.1
Port=$server_port
UseAuth=2
FixedPosition=0
xpos=20
ypos=20
DebugLog=1
DebugLogPfad=$3
MenueVisible=1
[KoraDienst]
Port=$pc_port
CFG
}

# The console runs only once per machine: it counts the processes of its
# name. Each console of this test runs in a process namespace of its own
# (with a /proc of its own), so it counts only itself and its children, and
# other consoles on a shared machine do not matter. A process named korask
# stands in for such a console the whole time. Where no namespace can be
# made, another korask on the machine stops the test as before.
own_ns=()
for opts in "--pid --fork --mount-proc --kill-child" \
            "--user --map-root-user --pid --fork --mount-proc --kill-child"; do
  # shellcheck disable=SC2086
  if unshare $opts true 2>/dev/null; then
    read -r -a own_ns <<<"unshare $opts --"
    break
  fi
done
if [ ${#own_ns[@]} -gt 0 ]; then
  cp "$(command -v sleep)" "$work/korask"
  "$work/korask" 900 &
  pids+=($!)
elif pgrep -x korask >/dev/null; then
  fail "korask läuft schon auf diesem Rechner: das installierte Programm wird nicht gestartet"
  run_checks
fi

# Runs a console until its room has appeared, saves its tool bar as PNG.
#   console NAME LOG SHOT program...
console() {
  local name=$1 log=$2 shot=$3
  shift 3
  local groo
  groo=$(grep -c '"code":"GROO"' "$work/journal.log" 2>/dev/null || true)
  "${own_ns[@]}" env -u KORA_GLYPH_DIR KORA_EIGENE_IP="$teacher_ip" USER="$teacher" HOME="$work/home" \
    "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local appeared=0
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || die "$name hat sich beendet"
    if [ "$(grep -c '"code":"GROO"' "$work/journal.log" 2>/dev/null || true)" -gt "${groo:-0}" ] &&
       grep -q "AktualisiereMenue END" "$log" 2>/dev/null; then
      appeared=1
      break
    fi
    sleep 0.2
  done
  [ "$appeared" = 1 ] || die "$name: der Raum ist nicht erschienen"
  sleep 1.5  # let the window paint
  local window
  window=$(xwininfo -root -tree | awk -v n="\"$name\"" 'index($0, n) { print $1; exit }')
  [ -n "$window" ] || die "$name: kein Fenster"
  import -window "$window" "$work/$name-window.png"
  # The tool bar: below the menu bar, two rows of buttons.
  convert "$work/$name-window.png" -crop 574x190+0+23 +repage "$shot"
  if [ ${#own_ns[@]} -gt 0 ]; then
    # unshare keeps SIGTERM for itself: the console inside gets it, and
    # unshare ends with it.
    pkill -TERM -P "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  kill "$pid" 2>/dev/null || true
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  # Wait until the console has really gone (it runs only once).
  if [ ${#own_ns[@]} = 0 ]; then
    for _ in $(seq 50); do pgrep -x korask >/dev/null || break; sleep 0.1; done
  fi
}

# 1. The installed console, started as the menu entry starts it.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/korask.desktop")
[ "$exec_line" = korask ] || fail "Exec=$exec_line"
mkdir -p "$work/home"
rm "$root/usr/lib/korask/kora_sk.cfg"   # in the real system: the link into /etc/korask
ln -s "$root/etc/korask/kora_sk.cfg" "$root/usr/lib/korask/kora_sk.cfg"
config "$root/etc/korask/kora_sk.cfg" "KoraSK Paket" "$work/installed.log"
find "$root" | sort >"$work/before.files"
PATH="$root/usr/bin:$PATH" console "KoraSK Paket" "$work/installed.log" "$work/installed.png" "$exec_line"
grep -q "Symbolbilder: $root/usr/share/korask/glyphs" "$work/installed.log" ||
  fail "die installierte Konsole nimmt ihre Bilder nicht aus $root/usr/share/korask/glyphs: $(grep Symbolbilder "$work/installed.log")"
find "$root" | sort >"$work/after.files"
diff "$work/before.files" "$work/after.files" >"$work/new.files" ||
  fail "der Lauf hat Dateien in den Paketordnern angelegt: $(cat "$work/new.files")"

# 2. The build folder's program beside its glyphs, for comparison.
prog="$work/prog"
mkdir -p "$prog"
cp "$bin/app/gtk/korask" "$prog/"
cp -r "$bin/app/gtk/glyphs" "$prog/"
config "$prog/kora_sk.cfg" "KoraSK Build" "$work/build.log"
console "KoraSK Build" "$work/build.log" "$work/build.png" "$prog/korask"
grep -q "Symbolbilder: $prog/glyphs" "$work/build.log" || fail "die Build-Konsole nimmt nicht ihre Bilder"

# The tool bars are the same picture, and it holds the coloured glyphs:
# pixels that are neither the tool bar's blue nor grey or black. The fuzz
# lets the button frames' shading differ (a window with or without the
# focus); a missing glyph differs by far more.
diff_pixels=$(compare -metric AE -fuzz 8% "$work/installed.png" "$work/build.png" null: 2>&1 || true)
coloured() {
  convert "$1" -fuzz 4% -fill black -opaque "#a6caf0" -colorspace HSL -channel G -separate +channel \
    -threshold 40% -format "%[fx:round(mean*w*h)]" info:
}
installed_coloured=$(coloured "$work/installed.png")
build_coloured=$(coloured "$work/build.png")

# 3. The same program without any glyphs: text captions, far fewer coloured
# pixels, and a log line naming the folder searched.
mkdir -p "$work/none"
config "$prog/kora_sk.cfg" "KoraSK Ohne" "$work/none.log"
console "KoraSK Ohne" "$work/none.log" "$work/none.png" env KORA_GLYPH_DIR="$work/none" "$prog/korask"
grep -q "FEHLER: Keine Symbolbilder gefunden, die Knöpfe zeigen Text. Gesucht in: $work/none" "$work/none.log" ||
  fail "ohne Bilder fehlt die Zeile im Protokoll"
grep -q "Keine Symbolbilder gefunden" "$work/KoraSK Ohne.out" || fail "ohne Bilder fehlt die Meldung auf stderr"
none_coloured=$(coloured "$work/none.png")

echo "Werkzeugleiste: $installed_coloured farbige Pixel installiert, $build_coloured im Build-Ordner" \
  "($diff_pixels verschieden), $none_coloured ohne Bilder"
[ "${diff_pixels%% *}" -le 200 ] 2>/dev/null || fail "die Werkzeugleisten unterscheiden sich ($diff_pixels Pixel)"
[ "$installed_coloured" -ge 3000 ] && [ "$installed_coloured" -ge $((4 * none_coloured)) ] ||
  fail "die installierte Werkzeugleiste zeigt keine Bilder ($installed_coloured farbige Pixel, ohne Bilder $none_coloured)"
if [ -n "${KORA_PACKAGE_TEST_SHOTS:-}" ]; then
  mkdir -p "$KORA_PACKAGE_TEST_SHOTS"
  cp "$work"/*.png "$KORA_PACKAGE_TEST_SHOTS/"
fi

run_checks
