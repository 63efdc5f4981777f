#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Exports the program icon korask.svg as PNG files in the sizes of the
# hicolor icon theme (16 … 256 pixels), beside it as korask-<size>.png.
# Needs rsvg-convert (package librsvg2-bin). Run again after editing the SVG
# and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" korask.svg -o "korask-$size.png"
done
