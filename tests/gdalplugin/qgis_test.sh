#!/bin/sh
# QGIS, headless, loads a map data file through the TLG plugin (on
# GDAL_DRIVER_PATH) and counts its features; exits 77 (skipped) where
# qgis_process is not installed.
set -eu
map=$1
# Debian's qgis_process wrapper passes an option the program does not take;
# the program itself is beside it.
qgis=$(command -v qgis_process.bin || command -v qgis_process || true)
if [ -z "$qgis" ]; then
  echo "skipped: qgis_process is not installed (Debian package qgis)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" HOME="$work"
expected=$(od -An -v -t d2 -w6 "$map" | awk '$1 > 5 || NR == 1 { n++ } END { print n }')
out=$("$qgis" run qgis:basicstatisticsforfields --INPUT_LAYER="$map" --FIELD_NAME=code 2>&1) || {
  printf '%s\n' "$out"
  echo "qgis_process failed"
  exit 1
}
count=$(printf '%s\n' "$out" | sed -n 's/^COUNT:[[:space:]]*//p')
if [ "$count" != "$expected" ]; then
  printf '%s\n' "$out"
  echo "qgis_process counted '$count' features, not $expected"
  exit 1
fi
echo "qgis_process read $count features"
