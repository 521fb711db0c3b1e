#!/usr/bin/env bash
# Runs a command as the ordinary user USER (root only), with the project's
# checkout and the sample files reachable for that user even when a folder
# above them is closed to others (a checkout under /root): in a mount
# namespace of the command's own, each such folder is covered with an open
# one that holds just the way down. Nothing outside the command sees it.
#   scripts/as-test-user.sh USER PATH... -- COMMAND [ARG...]
# PATHs are the folders the user must reach.
set -euo pipefail
user=$1
shift
paths=()
while [ "$1" != "--" ]; do
  paths+=("$(cd "$1" && pwd -P)")
  shift
done
shift

reach() { setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$1"; }

# The folders above the paths that the user cannot enter, outermost first.
closed=()
for p in "${paths[@]}"; do
  d=/
  IFS=/ read -ra parts <<<"${p#/}"
  for part in "${parts[@]}"; do
    d=${d%/}/$part
    reach "$d" || closed+=("$d")
  done
done
mapfile -t closed < <(printf '%s\n' "${closed[@]}" | awk 'NF && !seen[$0]++')

as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
if [ ${#closed[@]} -eq 0 ]; then
  exec "${as_user[@]}" "$@"
fi

# In a namespace of its own: keep a handle on each closed folder, cover it
# with an open tmpfs, and bind back only the entries on the way to a path.
stage=$(mktemp -d /tmp/vennacor-reach.XXXXXX)
# Only empty folders are removed: the mounts never leave the namespace.
trap 'rmdir "$stage"/* "$stage" 2>/dev/null || true' EXIT
VENNACOR_CLOSED=$(printf "%s\n" "${closed[@]}")
VENNACOR_PATHS=$(printf "%s\n" "${paths[@]}")
export VENNACOR_CLOSED VENNACOR_PATHS VENNACOR_STAGE="$stage"
unshare --mount --propagation private bash -euo pipefail -c '
  stage=$VENNACOR_STAGE
  mapfile -t closed <<<"$VENNACOR_CLOSED"
  mapfile -t paths <<<"$VENNACOR_PATHS"
  i=0
  for d in "${closed[@]}"; do
    i=$((i + 1))
    mkdir "$stage/$i"
    mount --bind "$d" "$stage/$i"
    mount -t tmpfs -o mode=0755 vennacor-reach "$d"
    for p in "${paths[@]}"; do
      case "$p/" in "$d"/*) ;; *) continue ;; esac
      rest=${p#"$d"/}
      entry=${rest%%/*}
      [ -e "$d/$entry" ] && continue
      if [ -d "$stage/$i/$entry" ]; then mkdir "$d/$entry"; else touch "$d/$entry"; fi
      mount --bind "$stage/$i/$entry" "$d/$entry"
    done
  done
  exec setpriv --reuid="$0" --regid="$0" --clear-groups -- "$@"
' "$user" "$@"
