#!/usr/bin/env bash
# Sets everything up, builds and runs every test:
#   scripts/test.sh [CTEST-ARGUMENTS...]      e.g. scripts/test.sh -R tst_dbf
#
# In order:
#   1. the sources follow .clang-format (scripts/check-format.sh);
#   2. the build in build/ and the whole suite, as the user who runs this
#      (as root, without the capabilities that override file modes, so every
#      write-protection test runs); as root, the tests labelled "network"
#      once more with all of root's capabilities (the GlusterFS servers);
#   3. as root: the suite again as an ordinary user (vennacor-test, created
#      for it), so that nothing assumes root;
#   4. the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      and without precompiled headers (build-asan/); any report fails it;
#   5. every fuzz harness for 30 s (VENNACOR_FUZZ_SECONDS), all at once as
#      far as the cores go, built by clang with libFuzzer and both sanitizers
#      (scripts/fuzz.sh, build-fuzz/); a crash, a hang or running out of
#      memory fails it, and it says where the reproducer is;
#   6. the program alone as a release build without tests (build-release/,
#      what scripts/run.sh builds);
#   7. the Debian package of that build (scripts/package.sh, lintian
#      included), installed, upgraded and removed in a throw-away copy of
#      the system (tests/package/test_package.sh; as root only).
# The suite itself feeds every harness its regression files (fuzz/regressions/).
# VENNACOR_QUICK=1 runs steps 1 and 2 only.
#
# The foreign sample files are looked for in $VENNACOR_SAMPLES, else in
# shared/fixtures beside the checkout; tests that need them are skipped when
# they are not there (and counted at the end). VENNACOR_REQUIRE_SAMPLES=1
# fails those tests instead, VENNACOR_REQUIRE_ROOT_TESTS=1 fails the tests
# that need root (mounts, other users) instead of skipping them: CI sets both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" --tests
"$top/scripts/check-format.sh"
"$top/scripts/build.sh"
# The independent readers from the npm registry, at the versions the lock file names.
if [ ! -f "$top/tests/node/node_modules/mdb-reader/package.json" ]; then
  npm ci --prefix "$top/tests/node" --no-audit --no-fund --loglevel=error
fi

# Short paths: some tests print the database's path on a page.
work=$(mktemp -d /tmp/vtest.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
# The CUPS test bed's folders, which the scheduler's filters (user lp) enter
# and which only root with all its rights can remove: the trap does.
chmod 0711 "$work"
mkdir -m 0755 "$work/cups"
export VENNACOR_CUPS_FOLDER="$work/cups"
skips="$work/sample-skips"
touch "$skips"
chmod 0666 "$skips"

# Runs the suite of one build folder: run_suite NAME BUILD-DIR USER [ENV-ARGS...]
# (ENV-ARGS as env takes them: -u NAME first, then NAME=VALUE).
# USER is "self" (the caller; as root without the mode-overriding
# capabilities) or the name of an ordinary user.
run_suite() {
  local name=$1 build=$2 user=$3
  shift 3
  local home="$work/$name"
  mkdir -p "$home/runtime" "$home/home/.config" "$home/tmp" "$home/ctest"
  chmod 0700 "$home/runtime"
  # ctest keeps its logs beside the tests it runs: a folder of this run's
  # own that names the build folder, so any user can run any build's tests.
  echo "subdirs(\"$build\")" >"$home/ctest/CTestTestfile.cmake"
  local runner=()
  if [ "$user" != self ]; then
    chmod 0755 "$work"
    chown -R "$user:" "$home"
    runner=("$top/scripts/as-test-user.sh" "$user" "$top" "$build")
    local samples=${VENNACOR_SAMPLES:-$top/../shared/fixtures}
    [ -d "$samples" ] && runner+=("$samples")
    runner+=(--)
  elif [ "$(id -u)" -eq 0 ] && [ "$name" != network ]; then
    runner=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner,-linux_immutable
            --bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable --)
  fi
  echo "== $name: the tests of $build as $([ "$user" = self ] && id -un || echo "$user")"
  (cd "$home/ctest" && "${runner[@]}" env "$@" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home/runtime" \
    VENNACOR_REQUIRE_WRITE_BITS=1 HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" TMPDIR="$home/tmp" \
    VENNACOR_SAMPLE_SKIPS="$skips" ctest --output-on-failure --no-tests="${no_tests:-error}" --parallel "$(nproc)" "${ctest_args[@]}")
}
ctest_args=("$@")

status=0
run_suite main "$top/build" self || status=1
# The network file system's servers (tests/support/GlusterTestBed) need root
# with the capabilities the run above drops; its programs on the shared
# folder still run as ordinary users.
if [ "$(id -u)" -eq 0 ]; then
  all_args=("${ctest_args[@]}")
  ctest_args=(-L network "${all_args[@]}")
  # Arguments that pick other tests leave this run with none.
  no_tests=ignore run_suite network "$top/build" self || status=1
  ctest_args=("${all_args[@]}")
fi

if [ -z "${VENNACOR_QUICK:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    id vennacor-test >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin vennacor-test
    # The tests that need root skip here: they ran in the root run.
    run_suite user "$top/build" vennacor-test -u VENNACOR_REQUIRE_ROOT_TESTS || status=1
  fi

  "$top/scripts/build.sh" --sanitize
  run_suite asan "$top/build-asan" self \
    ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:halt_on_error=1:abort_on_error=0 \
    LSAN_OPTIONS=suppressions="$top/tests/sanitizers/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 || status=1

  echo "== fuzz: every harness for ${VENNACOR_FUZZ_SECONDS:-30} s"
  "$top/scripts/fuzz.sh" "${VENNACOR_FUZZ_SECONDS:-30}" || status=1

  "$top/scripts/build.sh" --program
  "$top/tests/package/test_package.sh" || status=1
fi

skipped=$(sort -u "$skips" | wc -l)
if [ "$skipped" -gt 0 ]; then
  where=${VENNACOR_SAMPLES:-$(cd "$top/.." && pwd)/shared/fixtures}
  echo "$skipped tests were skipped for want of the sample files: put them in $where (or name their folder in VENNACOR_SAMPLES)."
fi
exit $status
