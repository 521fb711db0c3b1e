#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vennacor needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  fonts-liberation2 fonts-dejavu-core
  libbenchmark-dev
  poppler-utils
  # The database engine of the program's own databases; the sqlite3 program
  # is the import benchmark's comparison.
  libsqlite3-dev sqlite3
  # bench/peers.sh reads the benchmarks' JSON with jq; iconv (libc-bin) and
  # cp, sync (coreutils) are its other comparisons.
  jq
  # Access files written by other programs (Jet 3/4) are read through libmdb;
  # the tests read the Access exports back with mdbtools' programs too.
  mdbtools-dev mdbtools
  # Printer jobs are handed to CUPS through libcups (no server needed to build).
  libcups2-dev
  # Independent readers of the dBASE and FoxPro tables in the tests and the
  # benchmark's comparison (ogr2ogr); of the vCard export (python3-vobject)
  # and of the UTF-8 CSV export (LibreOffice Calc without its windows).
  python3-dbfread gdal-bin python3-vobject libreoffice-calc-nogui
  # Paradox tables are read through pxlib.
  pxlib-dev
  # Tests on a real X server: Xvfb, the German keymap, Xlib with XTEST, xcb.
  xvfb xauth x11-xkb-utils xkb-data libx11-dev libxtst-dev libxcb1-dev
  # The desktop files: the icon rendered from its SVG (rsvg-convert), the
  # launcher, AppStream data and file type checked by the desktop's own tools
  # (desktop-file-validate, appstreamcli, update-mime-database, xdg-mime with
  # the mimetype program it uses outside a desktop session, gio) and the
  # manual page formatted by groff and man.
  librsvg2-bin desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
  libglib2.0-bin groff-base man-db
  # --- test tools: a CUPS print server of the tests' own (tests/support/
  # CupsTestBed): the scheduler, lpadmin/lpstat, and the PDF filter that a
  # queue printing to a file runs (page ranges, scaling).
  cups-daemon cups-client cups-filters
)

# The tests read the Access exports with the JavaScript mdb-reader as well,
# which runs on Node.js (kept when one is installed already).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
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
