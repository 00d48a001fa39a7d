#!/usr/bin/env bash
# Makes the Debian package with scripts/package into a scratch folder,
# unpacks it with dpkg-deb -x, checks its files and its control data, and
# renders every manual page with man -l.
#
#   package_test.sh SOURCE_DIR SCRATCH_DIR VERSION
set -euo pipefail
src=$1 scratch=$2 version=$3
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "package_test: $*" >&2; exit 1; }

"$src/scripts/package" --build-dir "$scratch/build" --out "$scratch/out" >/dev/null
arch=$(dpkg --print-architecture)
deb=$scratch/out/terralog_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb"

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for f in usr/bin/geolist usr/bin/geotally usr/bin/orbview usr/bin/orbview-softfp \
         usr/bin/boxmap usr/bin/boxmap-softfp usr/bin/tlgmake \
         usr/share/terralog/world.tlg \
         usr/share/doc/terralog/README.md usr/share/doc/terralog/README.world-map.md \
         usr/share/doc/terralog/LICENSE usr/share/doc/terralog/copyright \
         usr/share/doc/terralog/changelog.gz; do
  [ -e "$root/$f" ] || fail "$f missing from the package"
done
cmp -s "$root/usr/share/terralog/world.tlg" "$src/data/world.tlg" || fail "world.tlg differs"

[ "$(dpkg-deb -f "$deb" Package)" = terralog ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libpng libsdl2; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

for page in geolist geotally orbview boxmap tlgmake orbview-softfp boxmap-softfp; do
  file=$root/usr/share/man/man1/$page.1.gz
  [ -e "$file" ] || fail "man page $page missing"
  out=$(MANWIDTH=80 man -l "$file" 2>&1 >/dev/null) || fail "man -l $page failed: $out"
  [ -z "$out" ] || fail "man -l $page warned: $out"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q 'EXIT STATUS' || fail "$page has no EXIT STATUS"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
fi
echo "package_test: $deb is complete"
