#!/usr/bin/env bash
# Builds the fuzz harnesses (scripts/build.sh --fuzz, clang with libFuzzer,
# AddressSanitizer and UBSan, in build-fuzz/) and runs them:
#   scripts/fuzz.sh [SECONDS [HARNESS...]]
# SECONDS each (30 unless given), every harness when none is named
# (fuzz/CMakeLists.txt lists them: dbf paradox jet utf8csv vcard mergedata
# ascii ini templatestore instance), as many at once as there are cores.
# Each starts from its seed corpus (build-fuzz/fuzz/seeds/<harness>), its
# regression files (fuzz/regressions/<harness>) and what earlier runs found
# (build-fuzz/fuzz/corpus/<harness>, where new inputs go). An input that
# crashes, trips a sanitizer, runs longer than 10 s or takes more than
# 2 GiB fails the run; its reproducer is kept in build-fuzz/fuzz/findings/
# and the lines at the end say which and how to keep it as a regression file.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(dbf paradox jet utf8csv vcard mergedata ascii ini templatestore instance)
fi

"$top/scripts/build.sh" --fuzz
fuzz="$top/build-fuzz/fuzz"
findings="$fuzz/findings"
mkdir -p "$findings"

# The harnesses' files go to memory where it can (the import runs flush
# every file they write), each run into a folder of its own.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/vennacor-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One harness; its report goes to $work/<harness>.report, its exit status
# to $work/<harness>.status.
run_one() {
  local h=$1 seconds=$2 fuzz=$3 findings=$4 work=$5 top=$6
  local corpus="$fuzz/corpus/$h" tmp="$work/$h" log="$work/$h.log"
  mkdir -p "$corpus" "$tmp"
  local dirs=("$corpus" "$fuzz/seeds/$h")
  [ -d "$top/fuzz/regressions/$h" ] && dirs+=("$top/fuzz/regressions/$h")
  local status=0
  (cd "$tmp" && TMPDIR="$tmp" "$fuzz/fuzz_$h" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -artifact_prefix="$findings/$h-" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1) || status=$?
  {
    if [ $status -eq 0 ]; then
      echo "fuzz_$h: $(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') inputs in ${seconds} s, no finding"
    else
      cp "$log" "$findings/$h.log"
      echo "fuzz_$h: FAILED (exit $status): $(grep -m1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|fuzz harness:' "$log" || echo 'see the log')"
      grep 'Test unit written to' "$log" | sed 's|^.*Test unit written to |  reproducer: |' || true
      echo "  log: $findings/$h.log"
      echo "  replay: $fuzz/fuzz_$h REPRODUCER; keep it as a regression file: cp REPRODUCER $top/fuzz/regressions/$h/NAME"
    fi
  } >"$work/$h.report"
  echo $status >"$work/$h.status"
}
export -f run_one

printf '%s\n' "${harnesses[@]}" |
  xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$fuzz" "$findings" "$work" "$top"
status=0
for h in "${harnesses[@]}"; do
  cat "$work/$h.report" 2>/dev/null || echo "fuzz_$h: FAILED: it did not report"
  [ "$(cat "$work/$h.status" 2>/dev/null)" = 0 ] || status=1
done
exit $status
