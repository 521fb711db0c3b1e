#!/usr/bin/env bash
# The whole-database operations beside programs doing the same job on the
# same generated addresses, in one run on this machine:
#
#   text exports    sqlite3 -csv of a table with the 15 segments into a file
#   reorganisation  sqlite3 VACUUM after deleting the same tenth of the rows
#   copy            cp of the data file and the index, then sync of both
#   ASCII save      iconv CP1252 -> CP850 of the data file and cp of the
#                   index, then sync of both
#
# at 1000, 5000 and 20000 addresses, and prints each of our times over the
# peer's, and for the exports the peak memory growth of one run. Also prints
# the single-address operations in milliseconds, and the main window's paths
# (bench_window) when it is built, the overview's memory among them, and
# what a shared folder costs (bench_network, run as root: it starts a
# GlusterFS server of its own): the everyday operations at 20000 addresses
# on the network mount over the same on the local disk.
#
#   bench/peers.sh [BUILD_DIR]      (default: build; the benchmarks built there)
#
# PEER_RUNS (default 7) sets how often each peer runs; its fastest run counts.
# Our figures are Google Benchmark's mean wall time per run.
set -euo pipefail

build=${1:-build}
runs=${PEER_RUNS:-7}
counts=(1000 5000 20000)
for tool in sqlite3 iconv jq "$build/bin/bench_data" "$build/bin/bench_store" "$build/bin/bench_exchange"; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing (scripts/install-deps.sh, cmake --build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fastest of $runs runs of "$@" in milliseconds; $setup (a command line, may
# be empty) runs untimed before each run.
setup=
fastest_ms() {
  local best= t0 t1 ms
  for ((r = 0; r < runs; r++)); do
    [ -n "$setup" ] && eval "$setup"
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.3f", us / 1000 }'
}

cols="titel,vorname,nachname,anrede,firma1,firma2,firma3,strasse,postfach,plz,ort,land,telefon,telefax,notiz"
declare -A peer
for n in "${counts[@]}"; do
  d=$work/$n
  mkdir -p "$d"
  "$build/bin/bench_data" "$d" "$n"
  chmod u+w "$d"/KUNDEN.*
  sqlite3 "$d/peer.sqlite" ".import --csv $d/KUNDEN.CSV raw" \
    "CREATE TABLE adressen AS SELECT $cols FROM raw;" "DROP TABLE raw;" "VACUUM;"

  setup="rm -f $d/peer.csv"
  peer[csv,$n]=$(fastest_ms sh -c "sqlite3 -csv '$d/peer.sqlite' 'SELECT * FROM adressen;' > '$d/peer.csv'")
  setup="cp $d/peer.sqlite $d/vac.sqlite && sqlite3 $d/vac.sqlite 'DELETE FROM adressen WHERE rowid % 10 = 0;'"
  peer[vacuum,$n]=$(fastest_ms sqlite3 "$d/vac.sqlite" "VACUUM;")
  setup="rm -f $d/C.WDB $d/C.WID"
  peer[cp,$n]=$(fastest_ms sh -c "cp '$d/KUNDEN.WDB' '$d/C.WDB' && cp '$d/KUNDEN.WID' '$d/C.WID' && sync '$d/C.WDB' '$d/C.WID'")
  setup="rm -f $d/A.DBK $d/A.IDX"
  peer[iconv,$n]=$(fastest_ms sh -c "iconv -c -f CP1252 -t CP850 '$d/KUNDEN.WDB' > '$d/A.DBK' && cp '$d/KUNDEN.WID' '$d/A.IDX' && sync '$d/A.DBK' '$d/A.IDX'")
  setup=
done

json_store=$work/store.json
json_exchange=$work/exchange.json
"$build/bin/bench_store" --benchmark_format=json \
  --benchmark_filter='BM_(Reorganise|CopyDatabase|SaveAsciiCopy|DeleteRecord|InsertRecord|CopyRecord|SaveEdit|WriteIndexFile|HelpListRefreshSingle|HelpListRefreshFull/seg:2)/' \
  >"$json_store" 2>/dev/null
"$build/bin/bench_exchange" --benchmark_format=json >"$json_exchange" 2>/dev/null
json_window=$work/window.json
if [ -x "$build/bin/bench_window" ]; then
  "$build/bin/bench_window" --benchmark_format=json --benchmark_filter='BM_Window(SaveEdit|DeleteAndCopy|HelpListChoose|Paging|Overview)/' \
    >"$json_window" 2>/dev/null || echo '{"benchmarks": []}' >"$json_window"
else
  echo '{"benchmarks": []}' >"$json_window"
fi

json_network=$work/network.json
if [ -x "$build/bin/bench_network" ]; then
  "$build/bin/bench_network" --benchmark_format=json >"$json_network" 2>"$work/network.err" || true
fi
[ -s "$json_network" ] || echo '{"benchmarks": []}' >"$json_network"

# Mean wall time in milliseconds of the benchmark whose name starts with $2.
ours_ms() {
  jq -r --arg p "$2" '[.benchmarks[] | select((.name | startswith($p)) and (.run_type == "iteration"))][0]
    | if . == null then "nan" else
        (.real_time * ({"ns": 0.000001, "us": 0.001, "ms": 1, "s": 1000}[.time_unit])) end' "$1"
}

# A counter of the benchmark whose name starts with $2 ($3: its name).
ours_counter() {
  jq -r --arg p "$2" --arg c "$3" '[.benchmarks[] | select((.name | startswith($p)) and (.run_type == "iteration"))][0]
    | if . == null or .[$c] == null then "nan" else .[$c] end' "$1"
}

# Peak memory growth in MiB of that benchmark's measured run, "" when it has none.
ours_mib() {
  awk -v k="$(ours_counter "$1" "$2" peak_rss_growth_KiB)" 'BEGIN { if (k != "nan") printf "%.1f", k / 1024 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "nan" || b + 0 == 0) print "n/a"; else printf "%.2f", a / b }'; }

printf '%-34s %8s %10s %10s %7s %8s\n' "operation" "n" "ours ms" "peer ms" "ratio" "ours MiB"
row() { # label json prefix-without-n peer-key n
  local ours prefix="$3/n:$5/"
  ours=$(ours_ms "$2" "$prefix")
  if [ "$ours" = nan ]; then prefix="$3/n:$5"; ours=$(ours_ms "$2" "$prefix"); fi
  printf '%-34s %8s %10.3f %10s %7s %8s\n' "$1" "$5" "$ours" "${peer[$4,$5]}" "$(ratio "$ours" "${peer[$4,$5]}")" \
    "$(ours_mib "$2" "$prefix")"
}
exports=(
  "MS-Word:2/ascii:0/cumulative:0" "MS-Word cumulative:2/ascii:0/cumulative:1" "MS-Word ASCII:2/ascii:1/cumulative:0"
  "WordPerfect:3/ascii:0/cumulative:0" "Ami Pro:4/ascii:0/cumulative:0" "Document table:5/ascii:0/cumulative:0"
  "Document table ASCII:5/ascii:1/cumulative:0" "Free delimiter:6/ascii:0/cumulative:0" "CSV:8/ascii:0/cumulative:0"
  "DIF:9/ascii:0/cumulative:0" "vCard 4.0:40/ascii:0/cumulative:0" "UTF-8 CSV:42/ascii:0/cumulative:0")
for n in "${counts[@]}"; do
  for e in "${exports[@]}"; do
    row "export ${e%%:*} / sqlite3 -csv" "$json_exchange" "BM_TextExport/format:${e#*:}" csv "$n"
  done
  row "reorganisation / VACUUM" "$json_store" "BM_Reorganise/seg:-1" vacuum "$n"
  row "reorganisation+list / VACUUM" "$json_store" "BM_Reorganise/seg:2" vacuum "$n"
  row "copy / cp+sync" "$json_store" "BM_CopyDatabase" cp "$n"
  row "ASCII save / iconv+sync" "$json_store" "BM_SaveAsciiCopy" iconv "$n"
done
echo
printf '%-34s %8s %10s\n' "single address (goal < 5 ms)" "n" "ours ms"
for n in "${counts[@]}"; do
  for b in DeleteRecord InsertRecord CopyRecord SaveEdit HelpListRefreshSingle WriteIndexFile; do
    ours=$(ours_ms "$json_store" "BM_$b/n:$n")
    printf '%-34s %8s %10.3f\n' "$b" "$n" "$ours"
  done
  for b in WindowSaveEdit WindowDeleteAndCopy; do
    ours=$(ours_ms "$json_window" "BM_$b/n:$n")
    printf '%-34s %8s %10.3f\n' "$b (frmAdrBuch)" "$n" "$ours"
  done
done
echo
printf '%-34s %8s %10s\n' "whole database in the window" "n" "ours ms"
for n in "${counts[@]}"; do
  for b in WindowPaging WindowHelpListChoose; do
    ours=$(ours_ms "$json_window" "BM_$b/n:$n")
    printf '%-34s %8s %10.3f\n' "$b (frmAdrBuch)" "$n" "$ours"
  done
  ours=$(ours_ms "$json_window" "BM_WindowOverview/n:$n")
  mb=$(ours_counter "$json_window" "BM_WindowOverview/n:$n" peak_rss_growth_MB)
  printf '%-34s %8s %10.3f   %s MB (goal <= 30 MB at 20000)\n' "WindowOverview (frmAdrListe)" "$n" "$ours" \
    "$(awk -v m="$mb" 'BEGIN { if (m == "nan") print "n/a"; else printf "%.1f", m }')"
done
echo
printf '%-34s %8s %10s %10s %7s\n' "shared folder (GlusterFS) / local" "n" "net ms" "local ms" "ratio"
for op in "open:Open" "page through all:PageThrough" "save one address:SaveEdit" "reorganisation:Reorganise"; do
  net=$(ours_ms "$json_network" "BM_Shared${op#*:}/network/")
  loc=$(ours_ms "$json_network" "BM_Shared${op#*:}/local/")
  printf '%-34s %8s %10.3f %10.3f %7s\n' "${op%%:*}" 20000 "$net" "$loc" "$(ratio "$net" "$loc")"
done
if [ ! -x "$build/bin/bench_network" ]; then
  echo "  (bench_network is not built)"
elif grep -q . "$work/network.err" 2>/dev/null && [ "$(jq '.benchmarks | length' "$json_network")" -eq 0 ]; then
  sed 's/^/  /' "$work/network.err"
fi
