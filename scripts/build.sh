#!/usr/bin/env bash
# Configures and builds Vennacor:
#   scripts/build.sh             build/: the program, its tests and benchmarks
#                                (program and companion files in build/bin)
#   scripts/build.sh --program   build-release/: the program alone, a release
#                                build without tests (what scripts/run.sh installs)
#   scripts/build.sh --sanitize  build-asan/: everything with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, without precompiled headers
#   scripts/build.sh --fuzz      build-fuzz/: the fuzz harnesses (fuzz/) as libFuzzer
#                                programs built by clang with both sanitizers, and
#                                their seed corpus (build-fuzz/fuzz/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
target=()
case "${1:-}" in
  "")
    dir=build
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  --program)
    dir=build-release
    options=(-DCMAKE_BUILD_TYPE=Release -DVENNACOR_BUILD_TESTS=OFF) ;;
  --sanitize)
    dir=build-asan
    options=(-DCMAKE_BUILD_TYPE=Debug -DVENNACOR_SANITIZE=ON -DVENNACOR_PCH=OFF) ;;
  --fuzz)
    dir=build-fuzz
    target=(--target fuzz)
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVENNACOR_FUZZ=ON
             -DVENNACOR_BUILD_TESTS=OFF) ;;
  *)
    echo "usage: scripts/build.sh [--program | --sanitize | --fuzz]" >&2
    exit 1 ;;
esac
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "${options[@]}"
cmake --build "$dir" --parallel "$(nproc)" "${target[@]}"
