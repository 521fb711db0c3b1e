#!/usr/bin/env bash
# Sets everything up, builds and runs every test.
# Tests run on the offscreen platform with a private runtime, home and config folder.
# Write-protection tests must run: a run where write bits are not enforced fails
# them instead of skipping (as root, the capabilities that ignore modes are dropped).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
# The independent readers from the npm registry, at the versions the lock file names.
if [ ! -f "$top/tests/node/node_modules/mdb-reader/package.json" ]; then
  npm ci --prefix "$top/tests/node" --no-audit --no-fund --loglevel=error
fi

work=$(mktemp -d /tmp/vennacor-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" "$work/home/.config"
chmod 0700 "$work/runtime"

runner=()
if [ "$(id -u)" -eq 0 ]; then
  # Root ignores file modes. The tests run as root without the capabilities
  # that override them, so every write-protection test runs wherever the
  # checkout lies (also in a folder only root can enter).
  runner=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner,-linux_immutable
          --bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable --)
fi

cd "$top/build"
"${runner[@]}" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  VENNACOR_REQUIRE_WRITE_BITS=1 HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work" \
  ctest --output-on-failure --parallel "$(nproc)" "$@"
