#!/usr/bin/env bash
# The Debian package as a user of Debian gets it:
#   tests/package/test_package.sh
#
# scripts/package.sh builds it (lintian passing); its version is the
# program's, its files lie in their places, its dependencies are the ones
# dpkg-shlibdeps computes. Then, in a throw-away copy of this system (an
# overlay over / in private mount and PID namespaces, on a tmpfs, entered
# with chroot), tests/package/in_root.sh installs a previous version, upgrades,
# runs the installed program and removes the package again; afterwards
# nothing of the package is left in the copy's changed files.
#
# The install needs root (mounts, chroot, dpkg): for other users it is
# skipped with its reason; VENNACOR_REQUIRE_ROOT_TESTS=1 fails instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "test_package: FAIL: $*" >&2; exit 1; }

# Inside the private mount namespace: test_package.sh --throw-away-root WORK
if [ "${1:-}" = "--throw-away-root" ]; then
  work=$2
  mount -t tmpfs -o size=2g,mode=0755 vennacor-upper "$work/upper"
  mkdir "$work/upper/changes" "$work/upper/work" "$work/root"
  mount -t overlay vennacor-root -o "lowerdir=/,upperdir=$work/upper/changes,workdir=$work/upper/work" "$work/root"
  root=$work/root
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  mount -t tmpfs -o mode=0755 run "$root/run"
  inside=/tmp/vennacor-package
  mkdir "$root$inside"
  cp "$work"/previous/*.deb "$work"/current/*.deb "$top/tests/package/in_root.sh" "$root$inside/"
  chroot "$root" /bin/bash -c 'cd "$1" && /bin/bash ./in_root.sh "$1" "$2" "$3"' in_root \
    "$inside" "$(basename "$work"/previous/*.deb)" "$(basename "$work"/current/*.deb)"
  # What the root changed: no file of the package, nor a mention of it in
  # the caches that dpkg's triggers rebuilt. Left out: the package database,
  # apt's and dpkg's logs and caches, anna (/home, /etc's user files), and
  # man-db's index, which its trigger updates without purging (its daily
  # job does; man no longer finds the page, in_root.sh checks).
  cp "$root$inside/files.list" "$work/"
  cd "$work/upper/changes"
  left=$(find . \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt -o -path ./var/cache/man -o -path ./var/log \
                   -o -path ./home -o -path ./tmp -o -path ./run -o -path ./dev -o -path ./proc \
                   -o -path './etc/passwd*' -o -path './etc/group*' -o -path './etc/shadow*' \
                   -o -path './etc/gshadow*' -o -path './etc/subuid*' -o -path './etc/subgid*' \) -prune -o \
              \( -type f -o -type l \) -print)
  # The launcher cache that the trigger rebuilt is among them: the scan sees
  # what the root changed.
  grep -qxF ./usr/share/applications/mimeinfo.cache <<<"$left" || fail "no rebuilt cache among the root's changes"
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    grep -qxF "${path#.}" "$work/files.list" && fail "${path#.} is left after dpkg -r"
    case "$path" in
      *vennacor* | *Vennacor*) fail "${path#.} is left after dpkg -r" ;;
    esac
    [ -f "$path" ] && grep -qi vennacor "$path" && fail "${path#.} still names vennacor after dpkg -r"
  done <<<"$left"
  exit 0
fi

"$top/scripts/package.sh"
deb=$(echo "$top"/build-deb/vennacor_*.deb)
[ -f "$deb" ] || fail "scripts/package.sh left no package in build-deb/"

# The version the program reports, in the changelog and the package.
program=$(sed -nE 's/^project\(Vennacor VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$program" ] || fail "the package is at version $version, the program at $program"
[ "$(cd "$top" && dpkg-parsechangelog -S Version)" = "$program" ] || fail "debian/changelog is not at $program"
[ "$("$top/build-release/bin/vennacor" --version)" = "Vennacor $program" ] || fail "the packaged build is not at $program"

# The files in their places.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for path in /usr/bin/vennacor /usr/share/vennacor/Vennacor.html /usr/share/vennacor/Vennacor.INI \
    /usr/share/applications/vennacor.desktop /usr/share/icons/hicolor/scalable/apps/vennacor.svg \
    /usr/share/icons/hicolor/16x16/apps/vennacor.png /usr/share/icons/hicolor/256x256/apps/vennacor.png \
    /usr/share/mime/packages/vennacor.xml /usr/share/metainfo/org.vennacor.Vennacor.metainfo.xml \
    /usr/share/man/man1/vennacor.1.gz /usr/share/man/de/man1/vennacor.1.gz \
    /usr/share/doc/vennacor/copyright /usr/share/doc/vennacor/changelog.gz \
    /usr/libexec/vennacor/vennacor-jetread /usr/lib/vennacor/vennacor-windows.so; do
  grep -qxF "$path" <<<"$contents" || fail "the package has no $path"
done
# In /usr/lib the window module alone, a private library of the program.
others=$(grep '^/usr/lib/.*[^/]$' <<<"$contents" | grep -vxF /usr/lib/vennacor/vennacor-windows.so || true)
[ -z "$others" ] || fail "the package puts other files into /usr/lib: $others"
# The copyright file in the machine-readable format; the changelog at the version.
extract=$(mktemp -d)
trap 'rm -rf "$extract"' EXIT
dpkg-deb -x "$deb" "$extract"
head -n 1 "$extract/usr/share/doc/vennacor/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
zcat "$extract/usr/share/doc/vennacor/changelog.gz" | head -n 1 | grep -q "^vennacor ($program) " ||
  fail "the packaged changelog does not start at $program"
# The libraries among the dependencies are dpkg-shlibdeps' of the program,
# its helper programs and its window module.
shlibs=$(cd "$top" && dpkg-shlibdeps -O "$extract/usr/bin/vennacor" "$extract"/usr/libexec/vennacor/* \
  "$extract/usr/lib/vennacor/vennacor-windows.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || fail "dpkg-shlibdeps computed nothing"
depends=$(dpkg-deb -f "$deb" Depends)
[ "${depends#"$shlibs"}" != "$depends" ] || fail "Depends ($depends) does not start with dpkg-shlibdeps' $shlibs"
grep -q 'libqt6widgets6' <<<"$shlibs" || fail "the window module's Qt Widgets is no dependency"
# The program itself links the core libraries alone (the window module the rest).
program_needs=$(objdump -p "$extract/usr/bin/vennacor" | awk '/NEEDED/ { print $2 }')
grep -E 'libQt6(Gui|Widgets|PrintSupport|Network)|libcups|libfontconfig' <<<"$program_needs" &&
  fail "the program links window or print libraries itself"
grep -q 'libmdb3' <<<"$shlibs" || fail "the Access reader's libmdb is no dependency"
# SQLite and pxlib are loaded by the runs that need them: not linked by the
# program, named in the dependencies all the same.
grep -E 'libsqlite3|libpx' <<<"$program_needs" && fail "the program links SQLite or pxlib itself"
for package in libsqlite3-0 pxlib1; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "$package is no dependency ($depends)"
done
echo "test_package: the package $deb is at $program with its files in place"

if [ "$(id -u)" -ne 0 ]; then
  reason="installing the package into a throw-away root needs root (mounts, chroot, dpkg)"
  [ -n "${VENNACOR_REQUIRE_ROOT_TESTS:-}" ] && fail "$reason"
  echo "test_package: SKIP: $reason"
  exit 0
fi

work=$(mktemp -d /tmp/vennacor-package.XXXXXX)
trap 'rm -rf "$extract" "$work"' EXIT
mkdir "$work/upper" "$work/previous" "$work/current"
cp "$deb" "$work/current/"
# The previous version: the same package, its version lowered below this one.
dpkg-deb -R "$deb" "$work/unpacked"
sed -i "s/^Version: .*/Version: $program~previous/" "$work/unpacked/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/unpacked" "$work/previous/" >/dev/null
rm -rf "$work/unpacked"
# A private PID namespace as well: whatever the root started ends with it.
unshare --mount --propagation private --pid --fork -- "$0" --throw-away-root "$work"
echo "test_package: passed"
