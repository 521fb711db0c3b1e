#!/usr/bin/env bash
# Removes what scripts/install.sh (or scripts/run.sh) installed:
#   scripts/uninstall.sh          (the same as scripts/run.sh --uninstall)
#
# The prefix is ~/.local, or $VENNACOR_PREFIX, as for the install. Removed are
# exactly the files listed in <prefix>/lib/vennacor/install_manifest.txt
# (<prefix>/share/vennacor/ for the system prefixes /usr and /usr/local),
# folders left empty by that, and the ~/.manpath lines the install added.
# The addresses and settings stay: ~/.local/share/Vennacor/ and
# ~/.config/Vennacor/ are the user's, not the install's.
set -euo pipefail
prefix=${VENNACOR_PREFIX:-$HOME/.local}
prefix=$(realpath -ms -- "$prefix")
manifest="$prefix/lib/vennacor/install_manifest.txt"
case "$prefix" in
  /usr | /usr/local) manifest="$prefix/share/vennacor/install_manifest.txt" ;;
esac
if [ ! -f "$manifest" ]; then
  echo "uninstall: no Vennacor install in $prefix (no $manifest)" >&2
  exit 1
fi

# Only files inside the prefix are removed, never a folder, and never a path
# that climbs out of it.
declare -A folders=()
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  case "$path" in
    "$prefix"/*) ;;
    *) echo "uninstall: $path is outside $prefix; left alone" >&2; continue ;;
  esac
  case "/$path/" in
    */../* | */./*) echo "uninstall: $path is not a plain path; left alone" >&2; continue ;;
  esac
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f -- "$path"
  fi
  folders["$(dirname -- "$path")"]=1
done <"$manifest"

# The desktop forgets the file type and the launcher.
[ -d "$prefix/share/mime" ] && { update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true; }
[ -d "$prefix/share/applications" ] && { update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true; }

# Folders the install's files leave empty go, deepest first; the prefix's
# own top folders (bin, lib, share) and those directly in share stay, but
# for the program's own share/vennacor.
for folder in "${!folders[@]}"; do
  while [ "$folder" != "$prefix" ]; do
    rel=${folder#"$prefix"/}
    case "$rel" in
      */*/* | lib/* | share/vennacor) ;;
      *) break ;;
    esac
    rmdir -- "$folder" 2>/dev/null || break
    folder=$(dirname -- "$folder")
  done
done

# The ~/.manpath lines of the install; a file that held nothing else goes.
if [ -f "$HOME/.manpath" ]; then
  marker="# Vennacor: its manual page (scripts/uninstall.sh removes these two lines)"
  line="MANDATORY_MANPATH $prefix/share/man"
  kept=$(awk -v marker="$marker" -v line="$line" '
    $0 == marker { held = 1; next }
    held && $0 == line { held = 0; next }
    held { print marker; held = 0 }
    { print }
    END { if (held) print marker }' "$HOME/.manpath")
  if [ -z "$kept" ]; then
    rm -f -- "$HOME/.manpath"
  elif [ "$kept" != "$(cat "$HOME/.manpath")" ]; then
    printf '%s\n' "$kept" >"$HOME/.manpath.vennacor-part"
    mv -- "$HOME/.manpath.vennacor-part" "$HOME/.manpath"
  fi
fi
echo "Vennacor removed from $prefix; the addresses in ${XDG_DATA_HOME:-$HOME/.local/share}/Vennacor and the settings in ${XDG_CONFIG_HOME:-$HOME/.config}/Vennacor are kept."
