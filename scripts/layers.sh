#!/usr/bin/env bash
# Checks the include rules folder by folder: a file may include headers of
# its own folder and of the folders below it, never of a higher one. Files
# in a gtk/ folder may also include the gtk/ folders of the lower layers;
# nothing outside a gtk/ folder includes gtkmm or links it, and no core
# library links the application library. Exit status 1 on any breach.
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
    done < <(grep -E '^\s*#\s*include\s+"' "$file" || true)
    if [ $gtk = 0 ] && grep -qE '^\s*#\s*include\s+<(gtkmm|gtk/|gdkmm)' "$file"; then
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

if [ $fail = 0 ]; then echo "layers: every include points down"; fi
exit $fail
