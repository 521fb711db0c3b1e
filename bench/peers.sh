#!/usr/bin/env bash
# Our batch jobs beside programs doing the same job, as whole processes on
# the same generated addresses, in one run on this machine; then the
# benchmarks' own figures from inside the process.
#
#   bench/peers.sh [BUILD_DIR]      (default: build; the program and the
#                                    benchmarks built there)
#
# PEER_ROUNDS (default 13) rounds, PEER_COUNTS (default "1000 5000 20000")
# the database sizes; PEER_IN_PROCESS=0 leaves out the second part.
#
# 1. Whole processes. The real program's batch (`vennacor --export …`,
#    `--import …`, `--print …`, `--version`) and each peer, started by
#    bench_time (wall time from start to end, peak resident size from
#    wait4). Every round runs every job once, ours and its peers one after
#    the other (the order turned round every other round); the table shows
#    the medians over the rounds, ours over each peer's. Beside them the
#    floor under every job of ours: bench_qtstart, a Qt Core program that
#    constructs its application object and ends. The peers:
#
#      text exports   one perl pass over the same .WDB and .WID that writes
#                     the very bytes of our CSV export; sqlite3 -csv of a
#                     table holding the same rows
#      vCard          abook --convert of the same addresses (its own file,
#                     made from our vCard export) into a vCard file
#      ASCII format   iconv CP1252 -> CP850 of the data file
#      dBASE          ogr2ogr: the rows' CSV into a dBASE table (export); the
#                     table our export wrote into CSV (import)
#      Paradox        bench_pxread, a plain reader on pxlib (no Debian package
#                     has a command-line reader), of the table our export wrote
#      Access         mdb-export of the file our export wrote
#      merge data     sqlite3 .import of the rows' CSV into a new database
#      vCard import   abook --convert of our vCard export into its own format
#      address list   enscript | ps2pdf of the list's own text (pdftotext of
#                     our PDF), with both PDF files' size and pages
#
#    Our program flushes what it writes to the disk; bench_time flushes
#    each peer's output (and its folder) too, inside the peer's time. The
#    goals: every whole-database job at most 1 × its strongest peer at 1000
#    addresses and 0.5 × at 20000, `--version` within 8 ms.
#
# 2. In the process (the inner loop's measure; Google Benchmark's mean wall
#    time per run): the text exports, reorganisation, copy and ASCII save
#    beside sqlite3 (`-csv` into a file, `VACUUM` after deleting the same
#    tenth), `cp` plus `sync` and `iconv` plus `sync` (fastest of PEER_RUNS,
#    default 7), with the peak memory growth of one export run; the
#    single-address operations; the main window's paths (bench_window) with
#    the overview's memory; and what a shared folder costs (bench_network,
#    as root: it starts a GlusterFS server of its own).
set -euo pipefail

build=${1:-build}
bin=$build/bin
rounds=${PEER_ROUNDS:-13}
read -r -a counts <<<"${PEER_COUNTS:-1000 5000 20000}"
in_process=${PEER_IN_PROCESS:-1}
vennacor=$(realpath "$bin/vennacor")
timer=$bin/bench_time
pxread=$bin/bench_pxread
qtstart=$bin/bench_qtstart

for tool in perl sqlite3 iconv jq ogr2ogr mdb-export abook enscript ps2pdf pdftotext pdfinfo \
  "$vennacor" "$timer" "$pxread" "$qtstart" "$bin/bench_data"; do
  command -v "$tool" >/dev/null || {
    echo "peers.sh: $tool is missing (scripts/install-deps.sh --tests, cmake --build)" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of the run's own: no settings of the user are read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# ---------------------------------------------------------------------------
# 1. Whole processes
# ---------------------------------------------------------------------------

# The CSV export's bytes, written by one pass over the index and the data
# file (3-byte entries: status, record number; 450-byte records of fifteen
# 30-byte segments, the Nachname stored first; the export puts Anrede last).
perl_csv='open I, "<:raw", $ARGV[0]; open D, "<:raw", $ARGV[1]; local $/; $i = <I>; $d = <D>; $p = 0;
for ($k = 0; $k < length($i) / 3; ++$k) {
  ($s, $r) = unpack "C s<", substr($i, 3 * $k, 3); next if $s != 32;
  @f = unpack "(a30)15", substr($d, 450 * ($r - 1), 450);
  print join(",", map { "\"$_\"" } sprintf("%5d", ++$p), @f[1, 2, 0, 4 .. 14, 3]), "\r\n";
}'
# The import's mapping of the tables our exports write: NUMMER first, then
# the segments in screen order; of the merge data by field name.
table_map=(Titel=#2 Vorname=#3 Nachname=#4 Anrede=#5 "Firma 1=#6" "Firma 2=#7" "Firma 3=#8" Straße=#9
  Postfach=#10 Plz=#11 Ort=#12 Land=#13 Telefon=#14 Telefax=#15 Notiz=#16)
merge_map=(Titel=Titel Vorname=Vorname Nachname=Nachname Anrede=Anrede "Firma 1=Firma" Straße=Straße
  Postfach=Postfach Plz=Plz Ort=Ort Land=Land Telefon=Telefon Telefax=Telefax Notiz=Notiz)

# Each job: what its run leaves to remove first (rm -f arguments) and the
# bench_time arguments, both evaluated with $d (the database's folder), $in
# (the peers' inputs) and $out (the outputs) of the count at hand.
declare -A clean run
job() { clean[$1]=$2 run[$1]=$3; }
job v.version '' '-- "$vennacor" --version'
job v.floor '' '-- "$qtstart"'
job v.csv '"$out/v.csv"' '-- "$vennacor" --export csv --output "$out/v.csv" "$d/KUNDEN.WDB"'
job v.msword '"$out/v.dat"' '-- "$vennacor" --export msword --output "$out/v.dat" "$d/KUNDEN.WDB"'
job v.dif '"$out/v.dif"' '-- "$vennacor" --export dif --output "$out/v.dif" "$d/KUNDEN.WDB"'
job v.utf8 '"$out/v-utf8.csv"' '-- "$vennacor" --export csv-utf8 --output "$out/v-utf8.csv" "$d/KUNDEN.WDB"'
job v.vcard '"$out/v.vcf"' '-- "$vennacor" --export vcard3 --output "$out/v.vcf" "$d/KUNDEN.WDB"'
job v.ascii '"$d/KUNDEN.DBK" "$d/KUNDEN.IDX"' '-- "$vennacor" --export vennacor "$d/KUNDEN.WDB"'
job v.dbase '"$out/v.dbf"' '-- "$vennacor" --export dbase4 --output "$out/v.dbf" "$d/KUNDEN.WDB"'
job v.imp-dbf '"$in/dbf/KUNDEN.WDB" "$in/dbf/KUNDEN.KOR"' \
  '-- "$vennacor" --import dbase4 "$in/dbf/KUNDEN.DBF" --map "${table_map[@]}"'
job v.imp-px '"$in/px/KUNDEN.WDB" "$in/px/KUNDEN.KOR"' \
  '-- "$vennacor" --import paradox5 "$in/px/KUNDEN.DB" --map "${table_map[@]}"'
job v.imp-mdb '"$in/mdb/KUNDEN.WDB" "$in/mdb/KUNDEN.KOR"' \
  '-- "$vennacor" --import access "$in/mdb/KUNDEN.MDB" --table Adressen --map "${table_map[@]}"'
job v.imp-dat '"$in/dat/KUNDEN.WDB" "$in/dat/KUNDEN.KOR"' \
  '-- "$vennacor" --import msword "$in/dat/KUNDEN.DAT" --map "${merge_map[@]}"'
job v.imp-vcf '"$in/vcf/KUNDEN.WDB" "$in/vcf/KUNDEN.KOR"' '-- "$vennacor" --import vcard "$in/vcf/KUNDEN.VCF"'
job v.list '"$out/v.pdf"' '-- "$vennacor" --print list --pdf "$out/v.pdf" "$d/KUNDEN.WDB"'

job p.perl '"$out/p.csv"' '--out "$out/p.csv" --sync "$out/p.csv" -- perl -e "$perl_csv" "$d/KUNDEN.WID" "$d/KUNDEN.WDB"'
job p.sqlite '"$out/s.csv"' '--out "$out/s.csv" --sync "$out/s.csv" -- sqlite3 -csv "$d/peer.sqlite" "SELECT * FROM adressen;"'
job p.abook-out '"$out/a.vcf"' '--sync "$out/a.vcf" -- abook --convert --informat abook --infile "$in/KUNDEN.abook" --outformat vcard --outfile "$out/a.vcf"'
job p.iconv '"$out/i.dbk"' '--out "$out/i.dbk" --sync "$out/i.dbk" -- iconv -c -f CP1252 -t CP850 "$d/KUNDEN.WDB"'
job p.ogr-out '"$out/o.dbf" "$out/o.cpg"' '--sync "$out/o.dbf" -- ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP1252 "$out/o.dbf" "$d/KUNDEN.CSV"'
job p.ogr-in '"$out/o-in.csv"' '--sync "$out/o-in.csv" -- ogr2ogr -f CSV "$out/o-in.csv" "$in/dbf/KUNDEN.DBF"'
job p.pxread '"$out/px.csv"' '--out "$out/px.csv" --sync "$out/px.csv" -- "$pxread" "$in/px/KUNDEN.DB"'
job p.mdb '"$out/m.csv"' '--out "$out/m.csv" --sync "$out/m.csv" -- mdb-export "$in/mdb/KUNDEN.MDB" Adressen'
job p.sqlite-in '"$out/imp.sqlite"' '--sync "$out/imp.sqlite" -- sqlite3 "$out/imp.sqlite" ".import --csv $d/KUNDEN.CSV adressen"'
job p.abook-in '"$out/a.abook"' '--sync "$out/a.abook" -- abook --convert --informat vcard --infile "$in/vcf/KUNDEN.VCF" --outformat abook --outfile "$out/a.abook"'
job p.enscript '"$out/e.pdf"' '--sync "$out/e.pdf" -- sh -c "enscript -q -B -M A4 -f Courier9 -X latin1 -p - \"\$1\" | ps2pdf - \"\$2\"" sh "$in/liste.txt" "$out/e.pdf"'

declare -A peer_name=(
  [p.perl]="perl, one pass" [p.sqlite]="sqlite3 -csv" [p.abook-out]="abook --convert" [p.iconv]="iconv"
  [p.ogr-out]="ogr2ogr" [p.ogr-in]="ogr2ogr" [p.pxread]="pxlib reader" [p.mdb]="mdb-export"
  [p.sqlite-in]="sqlite3 .import" [p.abook-in]="abook --convert" [p.enscript]="enscript|ps2pdf")
# The table's rows: what is measured | our job | its peers.
rows=(
  "--version|v.version|"
  "Qt Core start (floor)|v.floor|"
  "export csv|v.csv|p.perl p.sqlite"
  "export msword|v.msword|p.perl p.sqlite"
  "export dif|v.dif|p.perl p.sqlite"
  "export csv-utf8|v.utf8|p.perl p.sqlite"
  "export vcard3|v.vcard|p.abook-out"
  "export vennacor (ASCII)|v.ascii|p.iconv"
  "export dbase4|v.dbase|p.ogr-out"
  "import dbase4|v.imp-dbf|p.ogr-in"
  "import paradox5|v.imp-px|p.pxread"
  "import access|v.imp-mdb|p.mdb"
  "import msword|v.imp-dat|p.sqlite-in"
  "import vcard|v.imp-vcf|p.abook-in"
  "print list (PDF)|v.list|p.enscript"
)

# The peers' inputs, all from the same generated addresses: the CSV and the
# database bench_data writes, the rest written by our own exports.
for n in "${counts[@]}"; do
  d=$work/$n in=$work/$n/in out=$work/$n/out
  mkdir -p "$d" "$in"/{dbf,px,mdb,dat,vcf} "$out"
  "$bin/bench_data" "$d" "$n"
  chmod u+w "$d"/KUNDEN.*
  sqlite3 "$d/peer.sqlite" ".import --csv $d/KUNDEN.CSV raw" \
    "CREATE TABLE adressen AS SELECT * FROM raw;" "DROP TABLE raw;" "VACUUM;"
  for e in dbase4:dbf/KUNDEN.DBF paradox5:px/KUNDEN.DB access20:mdb/KUNDEN.MDB msword:dat/KUNDEN.DAT \
    vcard3:vcf/KUNDEN.VCF; do
    "$vennacor" --export "${e%%:*}" --output "$in/${e#*:}" "$d/KUNDEN.WDB" >/dev/null
  done
  abook --convert --informat vcard --infile "$in/vcf/KUNDEN.VCF" --outformat abook --outfile "$in/KUNDEN.abook"
  "$vennacor" --print list --pdf "$in/liste.pdf" "$d/KUNDEN.WDB" >/dev/null
  pdftotext -layout "$in/liste.pdf" - | iconv -c -f UTF-8 -t LATIN1 >"$in/liste.txt"
done

samples=$work/samples
: >"$samples"
# One run of job $1 at count $2: "<count> <job> <µs> <KiB>" into the samples.
measure() {
  local key=$1 n=$2 d=$work/$2 in=$work/$2/in out=$work/$2/out line
  eval "rm -f ${clean[$key]}"
  eval "set -- ${run[$key]}"
  if ! line=$("$timer" "$@" 2>>"$work/errors"); then
    echo "peers.sh: $key at $n failed (exit status ${line##* }):" >&2
    tail -5 "$work/errors" >&2
    exit 1
  fi
  echo "$n $key ${line% *}" >>"$samples"
}
for ((round = 1; round <= rounds; round++)); do
  for n in "${counts[@]}"; do
    for r in "${rows[@]}"; do
      IFS='|' read -r _ ours peers <<<"$r"
      [ -z "$peers" ] && [ "$n" != "${counts[0]}" ] && continue
      read -r -a order <<<"$ours $peers"
      if ((round % 2 == 0)); then read -r -a order <<<"$peers $ours"; fi
      for key in "${order[@]}"; do measure "$key" "$n"; done
    done
  done
done

# The medians of each job at each count: wall time in ms, peak in MiB
# (field $3 or $4 of the samples, sorted on that field).
declare -A med_ms med_mib
medians() {
  sort -k1,1n -k2,2 -k"$1,$1"n "$samples" | awk -v f="$1" -v scale="$2" '
    function flush() { if (c) printf "%s %s %.2f\n", pn, pk, (v[int((c + 1) / 2)] + v[int(c / 2) + 1]) / 2 / scale }
    { if ($1 != pn || $2 != pk) { flush(); pn = $1; pk = $2; c = 0 } v[++c] = $f }
    END { flush() }'
}
while read -r n key ms; do med_ms[$n,$key]=$ms; done < <(medians 3 1000)
while read -r n key mib; do med_mib[$n,$key]=$(printf '%.1f' "$mib"); done < <(medians 4 1024)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 == 0) print "n/a"; else printf "%.2f", a / b }'; }
goal_of() { # count -> the goal for ours over the strongest peer, empty where none is set
  case $1 in 1000) echo 1.0 ;; 20000) echo 0.5 ;; *) echo "" ;; esac
}
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r + 0 <= g + 0 ? "met" : "missed") }'; }

echo "Whole processes: medians of $rounds interleaved rounds (ms; peak resident size in MiB)"
echo
printf '%-24s %6s %9s %8s  %-16s %9s %8s %7s  %s\n' job n "ours ms" "ours MiB" peer "peer ms" "peer MiB" ratio goal
declare -A best_ratio best_peer
for n in "${counts[@]}"; do
  for r in "${rows[@]}"; do
    IFS='|' read -r label ours peers <<<"$r"
    [ -n "${med_ms[$n,$ours]:-}" ] || continue
    if [ -z "$peers" ]; then
      goal=
      [ "$ours" = v.version ] && goal="<= 8 ms $(awk -v t="${med_ms[$n,$ours]}" 'BEGIN { print (t <= 8 ? "met" : "missed") }')"
      printf '%-24s %6s %9s %8s  %-16s %9s %8s %7s  %s\n' "$label" "" "${med_ms[$n,$ours]}" "${med_mib[$n,$ours]}" \
        "" "" "" "" "$goal"
      best_ratio[$label,$n]="${med_ms[$n,$ours]} ms" best_peer[$label]=
      [ -z "$goal" ] || best_peer[$label]="(goal: 8 ms)"
      continue
    fi
    strongest=
    for p in $peers; do
      if [ -z "$strongest" ] || awk -v a="${med_ms[$n,$p]}" -v b="${med_ms[$n,$strongest]}" 'BEGIN { exit !(a < b) }'; then
        strongest=$p
      fi
    done
    first=1
    for p in $peers; do
      rt=$(ratio "${med_ms[$n,$ours]}" "${med_ms[$n,$p]}")
      goal=
      if [ "$p" = "$strongest" ] && [ -n "$(goal_of "$n")" ]; then
        goal="<= $(goal_of "$n") $(verdict "$rt" "$(goal_of "$n")")"
      fi
      if ((first)); then
        printf '%-24s %6s %9s %8s  %-16s %9s %8s %7s  %s\n' "$label" "$n" "${med_ms[$n,$ours]}" "${med_mib[$n,$ours]}" \
          "${peer_name[$p]}" "${med_ms[$n,$p]}" "${med_mib[$n,$p]}" "$rt" "$goal"
      else
        printf '%-24s %6s %9s %8s  %-16s %9s %8s %7s  %s\n' "" "" "" "" \
          "${peer_name[$p]}" "${med_ms[$n,$p]}" "${med_mib[$n,$p]}" "$rt" "$goal"
      fi
      first=0
    done
    best_ratio[$label,$n]=$(ratio "${med_ms[$n,$ours]}" "${med_ms[$n,$strongest]}")
    best_peer[$label]=${peer_name[$strongest]}
  done
done

echo
echo "PDF of the address list: size and pages"
printf '%-24s %6s %10s %7s %12s %7s\n' "" n "ours KiB" pages "peer KiB" pages
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
kib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f", b / 1024 }'; }
for n in "${counts[@]}"; do
  printf '%-24s %6s %10s %7s %12s %7s\n' "ours / enscript|ps2pdf" "$n" "$(kib "$work/$n/out/v.pdf")" \
    "$(pages "$work/$n/out/v.pdf")" "$(kib "$work/$n/out/e.pdf")" "$(pages "$work/$n/out/e.pdf")"
done

echo
echo "Summary: ours over the strongest peer (goal: <= 1 at 1000, <= 0.5 at 20000)"
printf '%-24s %-18s' job "strongest peer"
for n in "${counts[@]}"; do printf ' %8s' "$n"; done
echo
for r in "${rows[@]}"; do
  IFS='|' read -r label _ _ <<<"$r"
  printf '%-24s %-18s' "$label" "${best_peer[$label]:-}"
  for n in "${counts[@]}"; do printf ' %8s' "${best_ratio[$label,$n]:-}"; done
  echo
done

[ "$in_process" = 0 ] && exit 0

# ---------------------------------------------------------------------------
# 2. In the process
# ---------------------------------------------------------------------------
echo
echo "In the process (Google Benchmark, mean wall time per run)"
echo
runs=${PEER_RUNS:-7}

# Fastest of $runs runs in milliseconds of the bench_time arguments "$@";
# $setup (a command line, may be empty) runs untimed before each run.
setup=
fastest_ms() {
  local best= us
  for ((r = 0; r < runs; r++)); do
    [ -n "$setup" ] && eval "$setup"
    us=$("$timer" "$@")
    us=${us%% *}
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.3f", us / 1000 }'
}

declare -A peer
for n in "${counts[@]}"; do
  d=$work/$n
  setup="rm -f $d/peer.csv"
  peer[csv,$n]=$(fastest_ms --out "$d/peer.csv" --sync "$d/peer.csv" -- sqlite3 -csv "$d/peer.sqlite" 'SELECT * FROM adressen;')
  setup="cp $d/peer.sqlite $d/vac.sqlite && sqlite3 $d/vac.sqlite 'DELETE FROM adressen WHERE rowid % 10 = 0;'"
  peer[vacuum,$n]=$(fastest_ms -- sqlite3 "$d/vac.sqlite" "VACUUM;")
  setup="rm -f $d/C.WDB $d/C.WID"
  peer[cp,$n]=$(fastest_ms -- sh -c "cp '$d/KUNDEN.WDB' '$d/C.WDB' && cp '$d/KUNDEN.WID' '$d/C.WID' && sync '$d/C.WDB' '$d/C.WID'")
  setup="rm -f $d/A.DBK $d/A.IDX"
  peer[iconv,$n]=$(fastest_ms -- sh -c "iconv -c -f CP1252 -t CP850 '$d/KUNDEN.WDB' > '$d/A.DBK' && cp '$d/KUNDEN.WID' '$d/A.IDX' && sync '$d/A.DBK' '$d/A.IDX'")
  setup=
done

json_store=$work/store.json
json_exchange=$work/exchange.json
"$bin/bench_store" --benchmark_format=json \
  --benchmark_filter='BM_(Reorganise|CopyDatabase|SaveAsciiCopy|DeleteRecord|InsertRecord|CopyRecord|SaveEdit|WriteIndexFile|HelpListRefreshSingle|HelpListRefreshFull/seg:2)/' \
  >"$json_store" 2>/dev/null
"$bin/bench_exchange" --benchmark_format=json >"$json_exchange" 2>/dev/null
json_window=$work/window.json
if [ -x "$bin/bench_window" ]; then
  "$bin/bench_window" --benchmark_format=json --benchmark_filter='BM_Window(SaveEdit|DeleteAndCopy|HelpListChoose|Paging|Overview)/' \
    >"$json_window" 2>/dev/null || echo '{"benchmarks": []}' >"$json_window"
else
  echo '{"benchmarks": []}' >"$json_window"
fi

json_network=$work/network.json
if [ -x "$bin/bench_network" ]; then
  "$bin/bench_network" --benchmark_format=json >"$json_network" 2>"$work/network.err" || true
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

# One row: label, json, name prefix without n, peer key, n.
row() {
  local ours prefix="$3/n:$5/"
  ours=$(ours_ms "$2" "$prefix")
  if [ "$ours" = nan ]; then prefix="$3/n:$5"; ours=$(ours_ms "$2" "$prefix"); fi
  printf '%-42s %6s %10.3f %10s %7s %8s\n' "$1" "$5" "$ours" "${peer[$4,$5]}" "$(ratio "$ours" "${peer[$4,$5]}")" \
    "$(ours_mib "$2" "$prefix")"
}
printf '%-42s %6s %10s %10s %7s %8s\n' "operation" "n" "ours ms" "peer ms" "ratio" "ours MiB"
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
printf '%-42s %6s %10s\n' "single address (goal < 5 ms)" "n" "ours ms"
for n in "${counts[@]}"; do
  for b in DeleteRecord InsertRecord CopyRecord SaveEdit HelpListRefreshSingle WriteIndexFile; do
    printf '%-42s %6s %10.3f\n' "$b" "$n" "$(ours_ms "$json_store" "BM_$b/n:$n")"
  done
  for b in WindowSaveEdit WindowDeleteAndCopy; do
    printf '%-42s %6s %10.3f\n' "$b (frmAdrBuch)" "$n" "$(ours_ms "$json_window" "BM_$b/n:$n")"
  done
done
echo
printf '%-42s %6s %10s\n' "whole database in the window" "n" "ours ms"
for n in "${counts[@]}"; do
  for b in WindowPaging WindowHelpListChoose; do
    printf '%-42s %6s %10.3f\n' "$b (frmAdrBuch)" "$n" "$(ours_ms "$json_window" "BM_$b/n:$n")"
  done
  mb=$(ours_counter "$json_window" "BM_WindowOverview/n:$n" peak_rss_growth_MB)
  printf '%-42s %6s %10.3f   %s MB (goal <= 30 MB at 20000)\n' "WindowOverview (frmAdrListe)" "$n" \
    "$(ours_ms "$json_window" "BM_WindowOverview/n:$n")" \
    "$(awk -v m="$mb" 'BEGIN { if (m == "nan") print "n/a"; else printf "%.1f", m }')"
done
echo
printf '%-42s %6s %10s %10s %7s\n' "shared folder (GlusterFS) / local" "n" "net ms" "local ms" "ratio"
for op in "open:Open" "page through all:PageThrough" "save one address:SaveEdit" "reorganisation:Reorganise"; do
  net=$(ours_ms "$json_network" "BM_Shared${op#*:}/network/")
  loc=$(ours_ms "$json_network" "BM_Shared${op#*:}/local/")
  printf '%-42s %6s %10.3f %10.3f %7s\n' "${op%%:*}" 20000 "$net" "$loc" "$(ratio "$net" "$loc")"
done
if [ ! -x "$bin/bench_network" ]; then
  echo "  (bench_network is not built)"
elif grep -q . "$work/network.err" 2>/dev/null && [ "$(jq '.benchmarks | length' "$json_network")" -eq 0 ]; then
  sed 's/^/  /' "$work/network.err"
fi
