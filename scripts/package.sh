#!/usr/bin/env bash
# Builds the Debian package of Vennacor and checks it with lintian:
#   scripts/package.sh
# gives build-deb/vennacor_<version>_<arch>.deb (with its .changes and
# .buildinfo, and build.log), to install with
#   sudo apt-get install ./build-deb/vennacor_<version>_<arch>.deb
#
# debian/ in the checkout describes the package; dpkg-buildpackage builds it
# from the release build of scripts/build.sh --program (build-release/),
# which is reused when it is up to date. The package's version is the one of
# debian/changelog, which must be the program's own (project VERSION in
# CMakeLists.txt, what vennacor --version says). Any error or warning of
# lintian fails the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh" --package

program=$(sed -nE 's/^project\(Vennacor VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=$(dpkg-parsechangelog -S Version)
if [ "$version" != "$program" ]; then
  echo "package: debian/changelog is at version $version, the program at $program:" \
       "add a changelog entry for $program (dch -v $program)." >&2
  exit 1
fi

out="$top/build-deb"
rm -rf "$out"
mkdir -p "$out"
name="vennacor_${version}_$(dpkg-architecture -qDEB_HOST_ARCH)"
# The .deb, .changes and .buildinfo go to build-deb/, not beside the checkout.
if ! VENNACOR_DEB_DIR="$out" dpkg-buildpackage -us -uc -b \
    --buildinfo-option=-u"$out" --changes-option=-u"$out" \
    --buildinfo-file="$out/$name.buildinfo" --changes-file="$out/$name.changes" >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; all of its output is in $out/build.log" >&2
  exit 1
fi
# Its notes are shown; an error or a warning fails the build.
status=0
notes=$(lintian --fail-on error,warning "$out/$name.changes" 2>&1) || status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$notes" || true
if [ "$status" -ne 0 ]; then
  echo "package: lintian found errors or warnings in $out/$name.deb" >&2
  exit 1
fi
echo "package: $out/$name.deb"
