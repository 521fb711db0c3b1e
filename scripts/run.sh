#!/usr/bin/env bash
# Sets everything up and starts the program, optionally on a .WDB database:
#   scripts/run.sh [/path/to/KUNDEN.WDB]
#
# The program is installed for the current user (prefix ~/.local, or
# $VENNACOR_PREFIX) and started from there. The installed copy keeps its
# settings in ~/.config/Vennacor/ and the addresses of its default database
# in ~/.local/share/Vennacor/, so nothing the user types lives in the build
# folder, which rm -rf build or git clean removes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Only what the program needs: a release build of the program alone, without
# the tests and their tools.
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" --program
prefix=${VENNACOR_PREFIX:-$HOME/.local}
cmake --install "$top/build-release" --prefix "$prefix" >/dev/null
# The desktop learns the new file type and launcher (best effort: the
# program runs without them).
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
exec "$prefix/bin/vennacor" "$@"
