#!/usr/bin/env bash
# Configures and builds Vennacor:
#   scripts/build.sh             build/: the program, its tests and benchmarks
#                                (program and companion files in build/bin)
#   scripts/build.sh --program   build-release/: the program alone, a release
#                                build without tests (what scripts/run.sh installs
#                                and the Debian package ships), with Debian's
#                                build flags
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
    options=(-DCMAKE_BUILD_TYPE=Release -DVENNACOR_BUILD_TESTS=OFF)
    # Debian's build flags, hardening included (stack protector, fortified
    # functions, read-only relocations, bound at start): the Debian package
    # (scripts/package.sh) ships this build. Given on every run, so that a
    # folder configured before gets them too; unchanged, they rebuild nothing.
    # Without debugging information (-g): the build stays small, and so does
    # the program a user installs from it.
    if command -v dpkg-buildflags >/dev/null; then
      export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
      options+=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
                "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
                "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
      cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
    fi ;;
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
