#!/usr/bin/env bash
# Renders the PNG icons from the SVG. Run by hand after changing the drawing
# and commit the PNGs, so building never needs a renderer.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/hicolor"
for n in 16 22 24 32 48 64 128 256; do
  mkdir -p "${n}x${n}/apps"
  rsvg-convert -w "$n" -h "$n" scalable/apps/peerloom.svg -o "${n}x${n}/apps/peerloom.png"
done
