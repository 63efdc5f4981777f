#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated classroom and the
# console on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
echo "Die Konsole ist noch nicht gebaut: der simulierte Klassenraum und das Hauptfenster folgen." >&2
exit 1
