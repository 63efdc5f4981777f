#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The reference of every configuration key in docs/admin.md is made from the
# one key table (settings/setting_table.cc) by build/settings/kora_key_reference.
# It stands between the two marker lines below; this script writes it there
# or checks that it is current.
#
#   scripts/key_reference.sh --write [BUILD_DIR]    # build the program, write the part anew
#   scripts/key_reference.sh --check [PROGRAM]      # fail when the part differs from the table
#
# BUILD_DIR defaults to build; PROGRAM to build/settings/kora_key_reference.
set -euo pipefail
cd "$(dirname "$0")/.."
doc=docs/admin.md
begin='<!-- Schlüsselreferenz: Anfang (erzeugt von scripts/key_reference.sh --write, nicht von Hand ändern) -->'
end='<!-- Schlüsselreferenz: Ende -->'

mode=${1:-}
case "$mode" in
  --write)
    dir=${2:-build}
    cmake --build "$dir" --target kora_key_reference >/dev/null
    program="$dir/settings/kora_key_reference"
    ;;
  --check)
    program=${2:-build/settings/kora_key_reference}
    ;;
  *)
    echo "Aufruf: $0 --write [BUILD_DIR] | --check [PROGRAM]" >&2
    exit 2
    ;;
esac
[ -x "$program" ] || { echo "FEHLER: $program fehlt (cmake --build build --target kora_key_reference)" >&2; exit 1; }
[ "$(grep -cxF "$begin" "$doc")" = 1 ] && [ "$(grep -cxF "$end" "$doc")" = 1 ] ||
  { echo "FEHLER: $doc braucht je eine Markierungszeile:" >&2; echo "$begin" >&2; echo "$end" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" >"$work/table.md"
# The lines between the markers, as they stand in the document.
awk -v b="$begin" -v e="$end" '$0 == e { inside = 0 } inside { print } $0 == b { inside = 1 }' "$doc" >"$work/current.md"

if [ "$mode" = --check ]; then
  if ! diff -u "$work/current.md" "$work/table.md" >"$work/diff.txt"; then
    echo "FEHLER: die Schlüsselreferenz in $doc passt nicht zur Schlüsseltabelle (settings/setting_table.cc)." >&2
    echo "Neu schreiben mit: scripts/key_reference.sh --write" >&2
    cat "$work/diff.txt" >&2
    exit 1
  fi
  echo "Schlüsselreferenz in $doc ist aktuell ($(grep -c '^| ' "$work/table.md") Zeilen)."
  exit 0
fi

awk -v b="$begin" -v e="$end" -v t="$work/table.md" '
  $0 == b { print; while ((getline line < t) > 0) print line; skip = 1; next }
  $0 == e { skip = 0 }
  !skip { print }' "$doc" >"$work/doc.md"
cat "$work/doc.md" >"$doc"
echo "Schlüsselreferenz in $doc neu geschrieben."
