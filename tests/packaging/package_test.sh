#!/usr/bin/env bash
# Builds the Debian packages twice with scripts/package and checks them:
#  - the version is the project's, the control fields and each package's
#    files are as they should be, the manual pages render and apropos finds
#    them, the binaries hold no path of the build;
#  - lintian finds no error or warning (overrides: debian/*.lintian-overrides);
#  - the two builds (other folders, a later time, umask 0002 against 0022,
#    another time zone and locale) give the same bytes for every .deb;
#  - in a clean chroot made by mmdebstrap, terralog installs without GDAL
#    and the view libraries, a view asked for there fails with the loader's
#    message (missing_views.sh), the autopkgtest (debian/tests) passes, and
#    the packages purge leaving nothing. Where no chroot can be made (Debian's
#    archive out of reach), the packages are installed into an empty root
#    with dpkg --root and purged instead, and the test says so.
#
#   package_test.sh SCRATCH_DIR   (a build* folder of the checkout)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
case "$(realpath -m -- "$scratch")/" in
  "$(cd "$src" && pwd -P)"/build*/) ;;
  *) echo "package_test: $scratch is not a build folder of the checkout (build*/...)" >&2; exit 1 ;;
esac
. "$src/tests/common/scratch.sh"
clear_scratch "$scratch" "$src"
scratch=$(cd "$scratch" && pwd)
fail() { echo "package_test: $*" >&2; exit 1; }
note() { echo "package_test: $*" >&2; }
start=$SECONDS

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
project=$(sed -n 's/^project(terralog .*VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$version" = "$project" ] || fail "debian/changelog has $version, CMakeLists.txt $project"
arch=$(dpkg --print-architecture)

(umask 0022 && TZ=UTC LC_ALL=C.UTF-8 "$src/scripts/package" --no-setup --build-dir "$scratch/a") >/dev/null
note "first build: $((SECONDS - start)) s"
a=$scratch/a
debs=(terralog terralog-tlgmake terralog-gdal-plugin
      terralog-dbgsym terralog-tlgmake-dbgsym terralog-gdal-plugin-dbgsym)
for p in "${debs[@]}"; do [ -f "$a/${p}_${version}_${arch}.deb" ] || fail "no ${p}_${version}_${arch}.deb"; done
deb() { echo "$a/$1_${version}_${arch}.deb"; }

# The second build, for the reproducibility check, runs while the first
# one's packages are checked. (Its folder has no blank: dpkg-buildflags
# maps the build folder out of the debugging data only for such a path.)
# It has a process group of its own, ended whole if this test fails first.
umask 0002
TZ=Pacific/Kiritimati LC_ALL=C setsid "$src/scripts/package" --no-setup \
  --build-dir "$scratch/second-build/in-another-folder" > "$scratch/second.log" 2>&1 &
second=$!
umask 0022
trap 'kill -- -$second 2>/dev/null || true' EXIT

# Control fields.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for p in terralog terralog-tlgmake terralog-gdal-plugin; do
  [ "$(field $p Package)" = $p ] || fail "$p: Package is $(field $p Package)"
  [ "$(field $p Version)" = "$version" ] || fail "$p: Version is $(field $p Version)"
  multiarch=foreign
  [ $p != terralog-gdal-plugin ] || multiarch=same  # a library in the architecture's folder
  [ "$(field $p Multi-Arch)" = $multiarch ] || fail "$p: Multi-Arch is '$(field $p Multi-Arch)'"
  case "$(field $p Maintainer)" in *noreply* | *no-reply* | "") fail "$p: Maintainer $(field $p Maintainer)" ;; esac
  [ "$(ar t "$(deb $p)" | grep '^data')" = data.tar.xz ] || fail "$p: the data part is not xz"
done
# Libraries that a plain run needs not: GDAL, and what the views load.
unneeded=(libgdal libsdl2 libchafa libsixel libx11 libpulse libasound libwayland)
depends=$(field terralog Depends)
for lib in "${unneeded[@]}"; do
  case "$depends" in *"$lib"*) fail "terralog depends on $lib: $depends" ;; esac
done
recommends=$(field terralog Recommends)
for lib in libsdl2-2.0-0 libchafa0 libsixel1; do
  case "$recommends" in *"$lib"*) ;; *) fail "terralog does not recommend $lib: $recommends" ;; esac
done
for p in terralog-tlgmake terralog-gdal-plugin; do
  case "$(field $p Depends)" in *libgdal*) ;; *) fail "$p does not depend on GDAL" ;; esac
done

# Each package's files, exactly, with their modes and owners.
listing() {  # PACKAGE: "mode owner path" lines, sorted
  dpkg-deb -c "$(deb "$1")" | awk '{ print $1, $2, $6 }' | sort -k3
}
expect() {  # PACKAGE, then "mode path" lines on standard input
  diff <(listing "$1") <(awk '{ print $1, "root/root", $2 }' | sort -k3) >&2 ||
    fail "$1 holds other files than expected (< the package, > expected)"
}
dir=drwxr-xr-x exe=-rwxr-xr-x file=-rw-r--r-- link=lrwxrwxrwx
doc=./usr/share/doc man=./usr/share/man
expect terralog <<EOF
$dir ./
$dir ./usr/
$dir ./usr/bin/
$exe ./usr/bin/boxmap
$exe ./usr/bin/boxmap-softfp
$exe ./usr/bin/geolist
$exe ./usr/bin/geotally
$exe ./usr/bin/orbview
$exe ./usr/bin/orbview-softfp
$dir ./usr/share/
$dir $doc/
$dir $doc/terralog/
$file $doc/terralog/README.md
$file $doc/terralog/README.world-map.md
$file $doc/terralog/boxmap-display2.png
$file $doc/terralog/changelog.gz
$file $doc/terralog/copyright
$file $doc/terralog/orbview-display2.png
$dir ./usr/share/lintian/
$dir ./usr/share/lintian/overrides/
$file ./usr/share/lintian/overrides/terralog
$dir $man/
$dir $man/man1/
$file $man/man1/boxmap.1.gz
$link $man/man1/boxmap-softfp.1.gz
$file $man/man1/geolist.1.gz
$file $man/man1/geotally.1.gz
$file $man/man1/orbview.1.gz
$link $man/man1/orbview-softfp.1.gz
$dir $man/man5/
$file $man/man5/tlg.5.gz
$dir ./usr/share/terralog/
$file ./usr/share/terralog/world.tlg
EOF
expect terralog-tlgmake <<EOF
$dir ./
$dir ./usr/
$dir ./usr/bin/
$exe ./usr/bin/tlgmake
$dir ./usr/share/
$dir $doc/
$dir $doc/terralog-tlgmake/
$file $doc/terralog-tlgmake/changelog.gz
$file $doc/terralog-tlgmake/copyright
$dir $man/
$dir $man/man1/
$file $man/man1/tlgmake.1.gz
EOF

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect terralog-gdal-plugin <<EOF
$dir ./
$dir ./usr/
$dir ./usr/lib/
$dir ./usr/lib/$multiarch/
$dir ./usr/lib/$multiarch/gdalplugins/
$file ./usr/lib/$multiarch/gdalplugins/ogr_TLG.so
$dir ./usr/share/
$dir $doc/
$dir $doc/terralog-gdal-plugin/
$file $doc/terralog-gdal-plugin/README.md
$file $doc/terralog-gdal-plugin/changelog.gz
$file $doc/terralog-gdal-plugin/copyright
EOF

root=$scratch/unpacked
for p in terralog terralog-tlgmake terralog-gdal-plugin; do dpkg-deb -x "$(deb $p)" "$root"; done
cmp -s "$root/usr/share/terralog/world.tlg" "$src/data/world.tlg" || fail "world.tlg differs"
! grep -rl -a -e "$scratch" -e "$src" "$root" >&2 || fail "a packaged file names a build folder"
for page in man1/geolist.1 man1/geotally.1 man1/orbview.1 man1/boxmap.1 man1/tlgmake.1 \
            man1/orbview-softfp.1 man1/boxmap-softfp.1 man5/tlg.5; do
  file=$root/usr/share/man/$page.gz
  out=$(MANWIDTH=80 man -l "$file" 2>&1 >/dev/null) || fail "man -l $page failed: $out"
  [ -z "$out" ] || fail "man -l $page warned: $out"
  case $page in man1/*)
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q 'EXIT STATUS' || fail "$page has no EXIT STATUS" ;;
  esac
  # apropos terralog: the whatis line that mandb takes from the page
  lexgrog "$file" | grep -q ' - .*terralog' || fail "apropos terralog would not find $page"
done
for readme in "$root"/usr/share/doc/terralog/README.md "$root"/usr/share/doc/terralog-gdal-plugin/README.md; do
  ! grep -n 'build/bin\|build-\|scripts/\|@[A-Z_]*@' "$readme" >&2 || fail "$readme names the checkout"
  for link in $(grep -o '](\([^)#]*\))' "$readme" | sed 's/^](//; s/)$//'); do
    [ -e "$(dirname "$readme")/$link" ] || fail "$readme links to $link, not installed"
  done
done
# The driver's help topic is its installed README.
grep -a -q /usr/share/doc/terralog-gdal-plugin/README.md "$root/usr/lib/$multiarch/gdalplugins/ogr_TLG.so" ||
  fail "the GDAL driver's help topic is not its installed README"
note "contents checked: $((SECONDS - start)) s"

lintian --fail-on error,warning "$a/terralog_${version}_${arch}.changes" >&2 ||
  fail "lintian reports errors or warnings"
note "lintian: $((SECONDS - start)) s"

# A clean chroot: terralog alone, its packages; the autopkgtest; purge.
tests_src=$scratch/tests-source
mkdir -p "$tests_src"
cp -r "$src/debian" "$tests_src/"
chroot_log=$scratch/chroot.log
made=$scratch/chroot-made
installed=$scratch/installed.txt
set +e
mmdebstrap --variant=apt --mode=root --quiet \
  --customize-hook="touch '$made'" \
  --customize-hook="copy-in '$(deb terralog)' /tmp" \
  --customize-hook="chroot \"\$1\" apt-get install -y -q --no-install-recommends /tmp/terralog_${version}_${arch}.deb" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f '\${Package}\n' > '$installed'" \
  --customize-hook="copy-in '$src/tests/packaging/missing_views.sh' /tmp" \
  --customize-hook='chroot "$1" sh /tmp/missing_views.sh' \
  --customize-hook="autopkgtest -q -B '$(deb terralog)' '$(deb terralog-tlgmake)' '$(deb terralog-gdal-plugin)' '$tests_src' -- chroot \"\$1\"" \
  --customize-hook='chroot "$1" apt-get purge -y -q --autoremove terralog terralog-tlgmake terralog-gdal-plugin' \
  --customize-hook='! chroot "$1" dpkg-query -W terralog terralog-tlgmake terralog-gdal-plugin 2>/dev/null' \
  --customize-hook='[ ! -e "$1/usr/share/terralog" ] && [ ! -e "$1/usr/share/doc/terralog" ]' \
  bookworm /dev/null /etc/apt/sources.list.d/debian.sources > "$chroot_log" 2>&1
status=$?
set -e
if [ -e "$made" ]; then
  grep -E '^[a-z].* +(PASS|FAIL|SKIP)' "$chroot_log" >&2 || true
  [ "$status" = 0 ] || { tail -n 40 "$chroot_log" >&2; fail "the chroot check failed (log: $chroot_log)"; }
  for pattern in "${unneeded[@]}"; do
    ! grep "^$pattern" "$installed" >&2 || fail "installing terralog installed $pattern"
  done
  note "clean chroot: terralog installs with $(wc -l < "$installed") packages in all, the autopkgtest passes, purge leaves nothing: $((SECONDS - start)) s"
else
  note "no chroot could be made (log: $chroot_log); installing into an empty root with dpkg --root"
  empty=$scratch/empty-root
  mkdir -p "$empty/var/lib/dpkg/info" "$empty/var/lib/dpkg/updates"
  touch "$empty/var/lib/dpkg/status" "$empty/var/lib/dpkg/available"
  dpkg --root="$empty" --force-depends --force-script-chrootless --no-triggers \
    -i "$(deb terralog)" "$(deb terralog-tlgmake)" "$(deb terralog-gdal-plugin)" >/dev/null 2>&1
  [ -x "$empty/usr/bin/geolist" ] && [ -x "$empty/usr/bin/tlgmake" ] || fail "dpkg --root installed no programs"
  dpkg --root="$empty" --force-depends --force-script-chrootless --no-triggers \
    --purge terralog terralog-tlgmake terralog-gdal-plugin >/dev/null 2>&1
  left=$(cd "$empty" && find . -mindepth 1 -not -path ./var -not -path ./var/lib -not -path './var/lib/dpkg*')
  [ -z "$left" ] || fail "purging left $left"
fi

wait $second || { tail -n 40 "$scratch/second.log" >&2; fail "the second build failed"; }
trap - EXIT
b="$scratch/second-build/in-another-folder"
for p in "${debs[@]}"; do
  f=${p}_${version}_${arch}.deb
  if ! cmp "$a/$f" "$b/$f" >&2; then
    command -v diffoscope >/dev/null && diffoscope --text - "$a/$f" "$b/$f" | head -n 80 >&2
    fail "$f differs between the two builds"
  fi
done
note "the two builds give the same packages; all checked in $((SECONDS - start)) s"
echo "package_test: ${debs[*]} $version: complete, lintian-clean and reproducible"
