#!/usr/bin/env bash
# Sets everything up, builds and runs every test.
# Tests run on the offscreen platform with a private runtime, home and config folder.
# As root they run as the unprivileged user "vennacor-test": root ignores write bits,
# and several tests check how write-protected files and folders are refused.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"

work=$(mktemp -d /tmp/vennacor-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" "$work/home/.config"
chmod 0700 "$work/runtime"

runner=()
if [ "$(id -u)" -eq 0 ]; then
  id vennacor-test >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin vennacor-test
  chown -R vennacor-test "$work"
  chmod 0755 "$work"
  mkdir -p "$top/build/Testing"
  chown -R vennacor-test "$top/build/Testing"
  runner=(runuser -u vennacor-test --)
fi

cd "$top/build"
"${runner[@]}" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work" \
  ctest --output-on-failure --parallel "$(nproc)" "$@"
