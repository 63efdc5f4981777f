#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the include rules folder by folder: a file may include headers of
# its own folder and of the folders below it, never of a higher one. Files
# in a gtk/ folder may also include the gtk/ folders of the lower layers;
# nothing outside a gtk/ folder includes gtkmm or links it, and no core
# library links the application library.
# Tests, benchmarks and fuzz targets: tests/<folder> may include that folder,
# the folders below it, the test helpers of those folders (tests/<same or
# lower>/) and tests/support; tests/support, bench/ and fuzz/ may include
# every core folder and the test helpers. Toolkit code (gtkmm, gtk/ headers,
# tests/gtk/) only in a gtk/ folder, in tests/gtk/ (the main window's tests)
# and in a window test (*_window_test.cc), which may also include the gtk/
# folders of the layers it may include. Exit status 1 on any breach.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder -> the folders its files may include (besides itself)
declare -A allowed=(
  [base]=""
  [protocol]="base"
  [settings]="base protocol"
  [roomview]="base protocol settings"
  [serverlink]="base protocol settings roomview"
  [clients]="base protocol settings roomview serverlink"
  [rooms]="base protocol settings roomview"
  [actions]="base protocol settings roomview serverlink clients rooms"
  [app]="base protocol settings roomview serverlink clients rooms actions"
  [sim]=""
)

fail=0
breach() { echo "layers: $*" >&2; fail=1; }

for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    gtk=0
    case "$file" in */gtk/*) gtk=1 ;; esac
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      top=${target%%/*}
      [ "$top" = "$target" ] && continue          # a header beside the file
      ok=0
      for a in "$folder" ${allowed[$folder]}; do
        [ "$top" = "$a" ] && ok=1
      done
      if [ $ok = 1 ] && [[ "$target" == */gtk/* ]] && [ $gtk = 0 ]; then ok=0; fi
      [ $ok = 1 ] || breach "$file includes \"$target\""
    done < <(grep -aE '^\s*#\s*include\s+"' "$file" || true)
    if [ $gtk = 0 ] && grep -qaE '^\s*#\s*include\s+<(gtkmm|gtk/|gdkmm)' "$file"; then
      breach "$file includes the toolkit outside a gtk/ folder"
    fi
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cc' \))
  # Core libraries never link the toolkit nor the application library.
  if [ "$folder" != app ]; then
    while IFS= read -r cm; do
      case "$cm" in */gtk/*) continue ;; esac
      if grep -qE 'target_link_libraries\([^)]*(kora_app|kora_console|GTKMM)' "$cm"; then
        breach "$cm links the application library or the toolkit"
      fi
    done < <(find "$folder" -name CMakeLists.txt)
  fi
done

# Tests, benchmarks and fuzz targets.
core="base protocol settings roomview serverlink clients rooms actions app"
helpers() { echo "support $*"; }
check_tree() {  # <dir> <core folders it may include> <test helper folders> [gtk: every file may use the toolkit]
  local dir=$1 may=$2 help=$3 alltk=${4:-} file line target top ok gtk a
  [ -d "$dir" ] || return 0
  while IFS= read -r file; do
    gtk=0
    [ -n "$alltk" ] && gtk=1
    case "$file" in */gtk/*|*_window_test.cc) gtk=1 ;; esac
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      top=${target%%/*}
      [ "$top" = "$target" ] && continue          # a header beside the file
      ok=0
      if [ "$top" = tests ]; then
        for a in $help; do [[ "$target" == "tests/$a/"* ]] && ok=1; done
        if [[ "$target" == tests/gtk/* ]]; then ok=$gtk; fi
      else
        for a in $may; do [ "$top" = "$a" ] && ok=1; done
        if [ $ok = 1 ] && [[ "$target" == */gtk/* ]] && [ $gtk = 0 ]; then ok=0; fi
      fi
      [[ "$target" == "$dir/"* ]] && ok=1        # its own folder
      [ $ok = 1 ] || breach "$file includes \"$target\""
    done < <(grep -aE '^\s*#\s*include\s+"' "$file" || true)
    if [ $gtk = 0 ] && grep -qaE '^\s*#\s*include\s+<(gtkmm|gtk/|gdkmm)' "$file"; then
      breach "$file includes the toolkit outside a gtk/ folder or a window test"
    fi
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cc' \) 2>/dev/null)
}
for folder in "${!allowed[@]}"; do
  [ "$folder" = sim ] && continue
  below="$folder ${allowed[$folder]}"
  check_tree "tests/$folder" "$below" "$(helpers $below)"
done
check_tree tests/sim "sim" "$(helpers sim)"
check_tree tests/support "$core" "$(helpers $core)"
check_tree tests/gtk "$core sim" "$(helpers $core gtk)" gtk
check_tree bench "$core" "$(helpers $core gtk)"
check_tree fuzz "$core sim" "$(helpers $core)"

if [ $fail = 0 ]; then echo "layers: every include points down"; fi
exit $fail
