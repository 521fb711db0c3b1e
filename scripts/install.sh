#!/usr/bin/env bash
# Installs a built Vennacor for the current user and makes the desktop and
# man(1) find it, also while the prefix's bin folder is not on PATH:
#   scripts/install.sh [BUILD_FOLDER]        (default: build/ of the checkout)
#
# The prefix is ~/.local, or $VENNACOR_PREFIX. The install writes
# <prefix>/lib/vennacor/install_manifest.txt, the list of its files, which
# scripts/uninstall.sh removes again. The launcher names the program by its
# absolute path (cmake/InstallLauncher.cmake). The manual page goes to
# <prefix>/share/man; unless man already searches that folder, a line in the
# user's ~/.manpath (man-db's per-user configuration) adds it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
prefix=${VENNACOR_PREFIX:-$HOME/.local}
prefix=$(realpath -ms -- "$prefix")
# The program's install script itself: every install rule lives in src/app,
# and unlike "cmake --install" it writes nothing into the build folder, so a
# build that belongs to another user installs as well.
cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$build/src/app/cmake_install.cmake" >/dev/null

# The desktop learns the file type and the launcher (best effort: the program
# runs without them).
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true

# man finds <prefix>/share/man by itself only for the system's prefixes or
# when <prefix>/bin is on PATH; a login's PATH may lack it.
mandir="$prefix/share/man"
marker="# Vennacor: its manual page (scripts/uninstall.sh removes these two lines)"
searched=$(env -u MANPATH PATH=/usr/local/bin:/usr/bin:/bin manpath 2>/dev/null || true)
case ":$searched:" in
  *":$mandir:"*) ;;
  *)
    if ! grep -qxF "MANDATORY_MANPATH $mandir" "$HOME/.manpath" 2>/dev/null; then
      printf '%s\nMANDATORY_MANPATH %s\n' "$marker" "$mandir" >>"$HOME/.manpath"
    fi
    ;;
esac
