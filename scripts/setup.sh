#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs to build, run and test.
# Does nothing when all of them are present. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtkmm-3.0-dev nlohmann-json3-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick
  librsvg2-common jq
  # TLS to the school server (GIO's TLS support, GnuTLS)
  glib-networking
  # certificates made by the TLS tests
  gnutls-bin openssl
  fonts-dejavu-core
  # packaging and its test: scripts/package.sh, tests/package/
  dpkg-dev lintian desktop-file-utils man-db file
  # packaging/icons/render.sh
  librsvg2-bin
  # the accessibility test: the AT-SPI bus, read from Python, on a private
  # session bus
  at-spi2-core python3-gi gir1.2-atspi-2.0 dbus-daemon
  # the korasim Wake-on-LAN test
  wakeonlan
  # fuzz targets (libFuzzer)
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installiere: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
