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
all_reached() {
  local p
  for p in "${paths[@]}"; do reach "$p" || return 1; done
}

as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
if all_reached; then
  exec "${as_user[@]}" "$@"
fi

# In a namespace of its own, folder by folder from the root down: a folder
# the user cannot enter is kept at hand (a bind mount in the stage folder),
# covered with an open tmpfs, and only the entries on the way to a path are
# bound back into it.
stage=$(mktemp -d /tmp/vennacor-reach.XXXXXX)
# Only empty folders are removed: the mounts never leave the namespace.
trap 'rmdir "$stage"/* "$stage" 2>/dev/null || true' EXIT
VENNACOR_PATHS=$(printf "%s\n" "${paths[@]}")
export VENNACOR_PATHS VENNACOR_STAGE="$stage"
unshare --mount --propagation private bash -euo pipefail -c '
  user=$0
  reach() { setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$1"; }
  mapfile -t paths <<<"$VENNACOR_PATHS"
  i=0
  for p in "${paths[@]}"; do
    d=""
    IFS=/ read -ra parts <<<"${p#/}"
    for part in "${parts[@]}"; do
      d=$d/$part
      reach "$d" && continue
      i=$((i + 1))
      keep=$VENNACOR_STAGE/$i
      mkdir "$keep"
      mount --bind "$d" "$keep"
      mount -t tmpfs -o mode=0755 vennacor-reach "$d"
      for q in "${paths[@]}"; do
        case "$q/" in "$d"/*) ;; *) continue ;; esac
        rest=${q#"$d"/}
        entry=${rest%%/*}
        [ -e "$d/$entry" ] && continue
        if [ -d "$keep/$entry" ]; then mkdir "$d/$entry"; else touch "$d/$entry"; fi
        mount --bind "$keep/$entry" "$d/$entry"
      done
    done
  done
  exec setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"
' "$user" "$@"
