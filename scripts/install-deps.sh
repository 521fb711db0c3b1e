#!/usr/bin/env bash
# Installs the Debian packages Vennacor needs:
#   scripts/install-deps.sh           what building and running the program needs
#   scripts/install-deps.sh --package that and the tools that build the Debian
#                                     package (scripts/package.sh)
#   scripts/install-deps.sh --tests   that and the tools the tests and benchmarks use
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  fonts-liberation2 fonts-dejavu-core
  # The database engine of the program's own databases (the program loads
  # libsqlite3-0 when a run needs it; the -dev package brings it and the header).
  libsqlite3-dev
  # Access files written by other programs (Jet 3/4) are read through libmdb.
  mdbtools-dev
  # Printer jobs are handed to CUPS through libcups (no server needed to build).
  libcups2-dev
  # The passwords of Paradox tables go through pxlib (pxlib1, loaded when
  # a run needs it; pxlib-dev brings it and what the tests link).
  pxlib-dev
  # The icon rendered from its SVG (rsvg-convert) at build time; the desktop
  # learns the file type and the launcher at install time.
  librsvg2-bin desktop-file-utils shared-mime-info
)

# The Debian package built and checked (scripts/package.sh): dpkg-buildpackage
# and dpkg-shlibdeps, debhelper's dh, fakeroot for the tools that still ask
# for it, lintian.
packaging=(dpkg-dev debhelper fakeroot lintian)

tests=(
  "${packaging[@]}"
  # The benchmarks; clang-format checks the sources' formatting.
  libbenchmark-dev clang-format
  # PDFs read back; the sqlite3 program is the import benchmark's comparison.
  poppler-utils sqlite3
  # bench/peers.sh reads the benchmarks' JSON with jq; its peers beside
  # sqlite3, ogr2ogr and mdb-export (below): perl, iconv (libc-bin), cp and
  # sync (coreutils), abook's converter, enscript with ghostscript's ps2pdf.
  jq perl abook enscript ghostscript
  # The Access exports read back with mdbtools' programs.
  mdbtools
  # Independent readers of the dBASE and FoxPro tables in the tests and the
  # benchmark's comparison (ogr2ogr); of the vCard export (python3-vobject)
  # and of the UTF-8 CSV export (LibreOffice Calc without its windows).
  python3-dbfread gdal-bin python3-vobject libreoffice-calc-nogui
  # Tests on a real X server: Xvfb, the German keymap, Xlib with XTEST, xcb.
  xvfb xauth x11-xkb-utils xkb-data libx11-dev libxtst-dev libxcb1-dev
  # A screen reader's view: a private session bus with the accessibility bus
  # (AT-SPI), read by the tests through python3-dbus.
  dbus-bin dbus-daemon at-spi2-core python3-dbus
  # The installed desktop files checked by the desktop's own tools
  # (desktop-file-validate, appstreamcli, update-mime-database, xdg-mime with
  # the mimetype program it uses outside a desktop session, gio) and the
  # manual page formatted by groff and man.
  appstream xdg-utils libfile-mimeinfo-perl libglib2.0-bin groff-base man-db
  # A CUPS print server of the tests' own (tests/support/CupsTestBed): the
  # scheduler, lpadmin/lpstat, and the PDF filter that a queue printing to a
  # file runs (page ranges, scaling).
  cups-daemon cups-client cups-filters
  # A network file system of the tests' own (tests/support/GlusterTestBed):
  # glusterd with a one-brick volume on a loopback address, mounted twice by
  # the FUSE client, two workstations on one shared folder.
  glusterfs-server glusterfs-client
  # clang builds the project too, and the fuzz harnesses with libFuzzer and
  # the sanitizers' runtimes (libclang-rt-14-dev, only recommended by clang).
  # prlimit (util-linux) bounds the regression files' time and memory.
  clang libclang-rt-14-dev util-linux
  # One whose locks stay on the workstation, where a shared folder is
  # refused: sshfs, with the SFTP server it starts in place of ssh.
  sshfs openssh-sftp-server
)

if [ "${1:-}" = "--package" ]; then
  packages+=("${packaging[@]}")
fi
if [ "${1:-}" = "--tests" ]; then
  packages+=("${tests[@]}")
  # The Access exports are read with the JavaScript mdb-reader as well, which
  # runs on Node.js (kept when one is installed already).
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
