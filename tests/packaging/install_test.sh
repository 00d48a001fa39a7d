#!/usr/bin/env bash
# Installs the build into a scratch prefix, then runs every installed
# program's --version and --help (which, installed, name no file of the
# checkout) and a dialogue that opens world.tlg by its plain name from a
# directory that does not hold it.
#
#   install_test.sh BUILD_DIR SCRATCH_DIR VERSION   (SCRATCH_DIR inside BUILD_DIR)
set -euo pipefail
build=$1 scratch=$2 version=$3
[ -f "$build/CMakeCache.txt" ] || { echo "install_test: $build is no build tree" >&2; exit 1; }
. "$(dirname "$0")/../common/scratch.sh"
clear_scratch "$scratch" "$build"
mkdir -p "$scratch/elsewhere"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

fail() { echo "install_test: $*" >&2; exit 1; }

bin=$scratch/prefix/bin
[ -f "$scratch/prefix/share/terralog/world.tlg" ] || fail "world.tlg not installed"
for page in man1/geolist.1 man1/geotally.1 man1/orbview.1 man1/boxmap.1 man1/tlgmake.1 \
            man1/orbview-softfp.1 man1/boxmap-softfp.1 man5/tlg.5; do
  [ -e "$scratch/prefix/share/man/$page" ] || fail "man page $page not installed"
done
doc=$scratch/prefix/share/doc/terralog
for f in README.md README.world-map.md orbview-display2.png boxmap-display2.png LICENSE copyright; do
  [ -f "$doc/$f" ] || fail "$f not installed"
done
# The installed README names the folders of the configured prefix, as the
# programs search them, and nothing of the checkout; what it links to is
# beside it.
grep -q '/share/terralog/world.tlg`' "$doc/README.md" ||
  fail "the installed README does not name the installed world map"
! grep -n 'build/bin\|build-\|scripts/' "$doc/README.md" || fail "the installed README names the checkout"
for link in $(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](//; s/)$//'); do
  [ -e "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
done

# The GDAL plugin, read by GDAL's own ogrinfo from where it was installed;
# its install component holds it alone.
plugin=$(find "$scratch/prefix" -name ogr_TLG.so)
[ -n "$plugin" ] || fail "ogr_TLG.so not installed"
# (TERRALOG_GDAL_CLIENT_PRELOAD: the sanitizers' runtimes for ogrinfo.)
client_env=()
if [ -n "${TERRALOG_GDAL_CLIENT_PRELOAD:-}" ]; then
  client_env=(LD_PRELOAD="$TERRALOG_GDAL_CLIENT_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
fi
env "${client_env[@]}" GDAL_DRIVER_PATH="$(dirname "$plugin")" \
  ogrinfo -al -so "$scratch/prefix/share/terralog/world.tlg" |
  grep -q '^Feature Count: 20152$' || fail "ogrinfo did not read world.tlg through the installed plugin"
cmake --install "$build" --component gdal-plugin --prefix "$scratch/plugin-only" >/dev/null
[ "$(cd "$scratch/plugin-only" && find . -type f | sort)" = "./${plugin#"$scratch/prefix/"}
./share/doc/terralog-gdal-plugin/README.md" ] ||
  fail "the gdal-plugin component holds more than the plugin and its README"

# The four programs link only what every run needs: the view libraries are
# loaded when a view opens, and GDAL is tlgmake's alone.
for program in geolist geotally orbview orbview-softfp boxmap boxmap-softfp; do
  needed=$(readelf -d "$bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case "$needed" in
    *libSDL2* | *libX11* | *libchafa* | *libsixel* | *libglib* | *libgdal*)
      fail "$program links $(echo $needed)" ;;
  esac
done

for program in geolist geotally orbview orbview-softfp boxmap boxmap-softfp tlgmake; do
  got=$("$bin/$program" --version)
  [ "$got" = "$program (terralog) $version" ] || fail "$program --version said '$got'"
done
for program in geolist geotally orbview orbview-softfp boxmap boxmap-softfp; do
  help=$("$bin/$program" --help)
  case "$help" in
    *"Manual: man ${program%-softfp}"$'\n'*) ;;
    *) fail "$program --help does not name its manual page: $help" ;;
  esac
  case "$help" in *terralog-checkout* | *"/man/${program%-softfp}.1"*) fail "$program --help names the checkout" ;; esac
done

cd "$scratch/elsewhere"
# The listing of the installed map ends with its number of points.
printf 'world.tlg\n' | "$bin/geolist" > list.txt || fail "geolist could not open world.tlg"
[ "$(wc -l < list.txt)" -gt 118163 ] || fail "geolist listed too little"
printf 'world.tlg\nreport.txt\n' | "$bin/geotally" >/dev/null || fail "geotally failed"
grep -q 'Total =   118163\.' report.txt || fail "geotally's report lacks the total"
draw() {  # PROGRAM ANSWERS: a run of the installed PROGRAM saved as PROGRAM.png
  printf "$2" | TERRALOG_SCREEN=none TERRALOG_SNAPSHOT=$1.png "$bin/$1" >/dev/null ||
    fail "$1 failed"
  [ -s "$1.png" ] || fail "$1 drew no picture"
}
for program in orbview orbview-softfp; do draw $program '2\n38\n15\n3000\nworld.tlg\n'; done
for program in boxmap boxmap-softfp; do draw $program '2\nworld.tlg\n72\n34\n40\n-12\n'; done
cmp -s orbview.png orbview-softfp.png || fail "the two orbview builds drew different pictures"
cmp -s boxmap.png boxmap-softfp.png || fail "the two boxmap builds drew different pictures"
[ ! -e world.tlg ] || fail "a program wrote world.tlg into the current directory"
echo "install_test: all installed programs run"
