#!/usr/bin/env bash
# Runs as root inside the throw-away root of tests/package/test_package.sh,
# a copy of the system in which Vennacor is not installed:
#   in_root.sh FOLDER PREVIOUS.deb CURRENT.deb      (in FOLDER)
# FOLDER (inside the root) holds the two packages and receives files.list,
# the installed package's files, for the check after the end of the root.
#
# The previous version is installed with apt-get; a user, anna, keeps a
# database in ~/.local/share/Vennacor and the program's settings in
# ~/.config/Vennacor; apt-get upgrades to the current version and both stay
# byte for byte. The installed program runs from its place (--version,
# --help, a batch export, a batch print, the window); its launcher and AppStream data pass
# the desktop's checkers, man finds the page; dpkg -r removes the package
# and leaves no file of it, and anna's files stay as they were.
set -euo pipefail
folder=$1 previous=$2 current=$3
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
fail() { echo "test_package: FAIL: $*" >&2; exit 1; }
step() { echo "test_package: $*"; }

status() { dpkg-query -W -f '${Status}' vennacor 2>/dev/null || true; }
if [ "$(status)" = "install ok installed" ]; then
  fail "vennacor is installed on this system already; the test needs one without it"
fi
# apt-get installs the package files and what they need from this system
# alone (nothing to download).
install_deb() {
  apt-get install -y -q -o Dpkg::Use-Pty=0 "./$1" >"$folder/apt.log" 2>&1 ||
    { cat "$folder/apt.log" >&2; fail "apt-get install $1 failed"; }
}
installed_version() { dpkg-query -W -f '${Version}' vennacor; }

# The user and the program as the user runs it: a login's environment, no
# display (the window draws offscreen).
useradd --create-home --shell /bin/bash anna
home=/home/anna
runtime=$home/.runtime
install -d -m 0700 -o anna -g anna "$runtime"
anna=(setpriv --reuid=anna --regid=anna --init-groups -- env -i HOME="$home" USER=anna LOGNAME=anna
      PATH=/usr/local/bin:/usr/bin:/bin LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$runtime")
as_anna() { "${anna[@]}" "$@"; }
# The user's files with their checksums, sorted by name.
users_files() {
  (cd "$home" && find .config/Vennacor .local/share/Vennacor -type f -print0 | sort -z | xargs -0 sha256sum)
}
# One start of the window on the default database until the end of the
# session closes it: it reads its initialisation file and writes the settings.
window_run() {
  "${anna[@]}" QT_QPA_PLATFORM=offscreen vennacor >"$folder/window.log" 2>&1 &
  local pid=$! socket="$runtime/vennacor/Vennacor-$(id -u anna).socket" ready=0 status=0
  for _ in $(seq 200); do
    # Ready once its socket is there and it handles SIGTERM (SigCgt, bit 15).
    if [ -S "$socket" ] && (( 0x$(awk '/^SigCgt:/ { print $2 }' /proc/$pid/status 2>/dev/null || echo 0) >> 14 & 1 )); then
      ready=1
      break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM $pid 2>/dev/null || true
  wait $pid || status=$?
  if [ $ready -eq 0 ] || [ $status -ne 0 ]; then
    cat "$folder/window.log" >&2
    fail "the window did not come up and close again (status $status; a message in its way?)"
  fi
}

step "installing the previous version $(dpkg-deb -f "$previous" Version)"
install_deb "$previous"
[ "$(installed_version)" = "$(dpkg-deb -f "$previous" Version)" ] || fail "the previous version is not installed"

# anna's database: a vCard imported into the data folder, the default
# database's name; then the window opens it and writes the settings.
as_anna mkdir -p $home/.local/share/Vennacor
as_anna tee $home/.local/share/Vennacor/Vennacor.VCF >/dev/null <<'CARD'
BEGIN:VCARD
VERSION:3.0
N:Meyer;Hans;;Dr.;
FN:Dr. Hans Meyer
ADR:;;Hauptstr. 1;Ulm;;89073;Deutschland
END:VCARD
CARD
as_anna vennacor --import vcard $home/.local/share/Vennacor/Vennacor.VCF >/dev/null ||
  fail "the vCard import failed"
window_run
[ -f $home/.config/Vennacor/Vennacor.INI ] || fail "the window wrote no settings into ~/.config/Vennacor"
[ -f $home/.local/share/Vennacor/Vennacor.WDB ] || fail "no database in ~/.local/share/Vennacor"
users_files >"$folder/before"
# Nothing went beside the program: the companion folder stays as installed.
[ "$(ls /usr/share/vennacor)" = "$(printf 'Vennacor.INI\nVennacor.html')" ] ||
  fail "/usr/share/vennacor holds $(ls /usr/share/vennacor | tr '\n' ' ')"

step "upgrading to $(dpkg-deb -f "$current" Version)"
install_deb "$current"
[ "$(installed_version)" = "$(dpkg-deb -f "$current" Version)" ] || fail "the upgrade did not install the current version"
users_files | cmp -s - "$folder/before" || fail "the upgrade changed anna's settings or database"

step "the installed program"
version=$(as_anna vennacor --version)
[ "$version" = "Vennacor $(dpkg-deb -f "$current" Version)" ] || fail "vennacor --version says '$version'"
help=$(as_anna vennacor --help) || fail "vennacor --help failed"
grep -q -- '--export FORMAT' <<<"$help" || fail "vennacor --help lists no --export"
as_anna vennacor --export csv --segments nachname,vorname,plz,ort --output $home/kunden.csv \
  $home/.local/share/Vennacor/Vennacor.WDB >/dev/null || fail "the batch export failed"
# The segments in the database's order, each padded to its 30 characters.
grep -q '^" 1","Hans  *","Meyer  *","89073  *","Ulm  *"' $home/kunden.csv ||
  fail "the export holds $(cat $home/kunden.csv)"
# The print runs in the window module, which the program finds in /usr/lib/vennacor.
as_anna vennacor --print list --pdf $home/liste.pdf $home/.local/share/Vennacor/Vennacor.WDB >/dev/null ||
  fail "the batch print failed"
pdftotext $home/liste.pdf - | grep -q Meyer || fail "the printed list names no Meyer"
window_run
[ "$(ls /usr/share/vennacor)" = "$(printf 'Vennacor.INI\nVennacor.html')" ] ||
  fail "/usr/share/vennacor holds $(ls /usr/share/vennacor | tr '\n' ' ')"
grep -q '^Netzwerk=1' /usr/share/vennacor/Vennacor.INI || fail "the shipped Vennacor.INI is not in network mode"

step "the desktop's view of it"
desktop-file-validate /usr/share/applications/vennacor.desktop || fail "desktop-file-validate"
grep -qx 'Exec=vennacor %f' /usr/share/applications/vennacor.desktop || fail "the launcher does not start vennacor"
appstreamcli validate --no-net /usr/share/metainfo/org.vennacor.Vennacor.metainfo.xml >"$folder/appstream.log" 2>&1 ||
  { cat "$folder/appstream.log" >&2; fail "appstreamcli validate"; }
# The system's caches learnt the launcher and the file type (dpkg's triggers).
offered=$(as_anna gio mime application/x-vennacor-database)
grep -q 'vennacor.desktop' <<<"$offered" || fail "the desktop offers no program for Vennacor databases: $offered"
[ "$(man -w vennacor)" = /usr/share/man/man1/vennacor.1.gz ] || fail "man -w vennacor: $(man -w vennacor)"
[ "$(man -L de -w vennacor)" = /usr/share/man/de/man1/vennacor.1.gz ] || fail "man -L de -w vennacor"

dpkg-query -L vennacor >"$folder/files.list"
users_files >"$folder/before"
step "removing it"
dpkg -r vennacor >"$folder/dpkg.log" 2>&1 || { cat "$folder/dpkg.log" >&2; fail "dpkg -r vennacor"; }
[ "$(status)" = "install ok installed" ] && fail "vennacor is still installed"
# With no configuration files, dpkg forgets it whole.
compgen -G '/var/lib/dpkg/info/vennacor.*' >/dev/null && fail "dpkg still keeps $(echo /var/lib/dpkg/info/vennacor.*)"
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  # Folders of other packages stay; every file and every folder of its own goes.
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ -d "$path" ] && [ ! -L "$path" ] && [ "${path#/usr/share/vennacor}" = "$path" ] &&
      [ "${path#/usr/share/doc/vennacor}" = "$path" ] && continue
    fail "$path is left after dpkg -r"
  fi
done <"$folder/files.list"
offered=$(as_anna gio mime application/x-vennacor-database)
grep -q 'vennacor.desktop' <<<"$offered" && fail "the desktop still offers the removed program: $offered"
man -w vennacor >/dev/null 2>&1 && fail "man still finds the removed page"
users_files | cmp -s - "$folder/before" || fail "dpkg -r changed anna's settings or database"
step "installed, upgraded and removed; anna's files kept"
