#!/usr/bin/env bash
# Sets everything up and starts the program, optionally on a .WDB database:
#   scripts/run.sh [/path/to/KUNDEN.WDB]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "$top/build/bin/vennacor" "$@"
