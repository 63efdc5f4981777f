#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every source file of the project names its licence with an
# SPDX identifier in its first lines (C++ sources and headers, shell
# scripts, CMake files). With --add, the missing identifiers are written:
# as the first line, or after a script's "#!" line. Exit status 1 when a
# file lacks it (check mode).
set -euo pipefail
cd "$(dirname "$0")/.."
id="SPDX-License-Identifier: GPL-3.0-or-later"
add=0
[ "${1:-}" = "--add" ] && add=1
missing=0
while IFS= read -r -d '' f; do
  head -n 3 "$f" | grep -q "SPDX-License-Identifier:" && continue
  if [ $add = 0 ]; then
    echo "spdx: no licence identifier in $f" >&2
    missing=1
    continue
  fi
  case "$f" in
    *.cc|*.h) printf '// %s\n' "$id" | cat - "$f" >"$f.spdx" ;;
    *)
      if head -n 1 "$f" | grep -q '^#!'; then
        { head -n 1 "$f"; printf '# %s\n' "$id"; tail -n +2 "$f"; } >"$f.spdx"
      else
        printf '# %s\n' "$id" | cat - "$f" >"$f.spdx"
      fi ;;
  esac
  chmod --reference="$f" "$f.spdx"
  mv "$f.spdx" "$f"
done < <(git ls-files -z -- '*.cc' '*.h' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run')
exit $missing
