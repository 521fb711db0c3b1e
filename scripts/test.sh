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
  mkdir -p "$top/build/Testing"
  # The tests read the build and the sources in place: only when that user can
  # reach them do they run as that user; otherwise they run as root and the
  # write-protection tests are skipped.
  if runuser -u vennacor-test -- test -r "$top/build/CTestTestfile.cmake" -a -x "$top/build/tests" \
       -a -r "$top/tests/exchange/golden"; then
    chown -R vennacor-test "$work" "$top/build/Testing"
    chmod 0755 "$work"
    runner=(runuser -u vennacor-test --)
  else
    echo "note: $top is out of reach for the user vennacor-test; the tests run as root" >&2
  fi
fi

cd "$top/build"
"${runner[@]}" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work" \
  ctest --output-on-failure --parallel "$(nproc)" "$@"
