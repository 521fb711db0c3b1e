#!/usr/bin/env bash
# Sets everything up and starts the program, optionally on a .WDB database:
#   scripts/run.sh [/path/to/KUNDEN.WDB]
# or removes the installed program again (scripts/uninstall.sh):
#   scripts/run.sh --uninstall
#
# The program is installed for the current user (prefix ~/.local, or
# $VENNACOR_PREFIX) and started from there. The installed copy keeps its
# settings in ~/.config/Vennacor/ and the addresses of its default database
# in ~/.local/share/Vennacor/, so nothing the user types lives in the build
# folder, which rm -rf build or git clean removes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--uninstall" ]; then
  exec "$top/scripts/uninstall.sh"
fi
# Only what the program needs: a release build of the program alone, without
# the tests and their tools.
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" --program
"$top/scripts/install.sh" "$top/build-release"
prefix=$(realpath -ms -- "${VENNACOR_PREFIX:-$HOME/.local}")
exec "$prefix/bin/vennacor" "$@"
