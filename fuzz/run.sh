#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the committed corpus as a
# regression test, then fuzzes every target for SECONDS (default 20) at once.
#   fuzz/run.sh            the short run CI makes
#   fuzz/run.sh 600        ten minutes each, by hand
# New inputs go to a scratch folder; `fuzz/run.sh SECONDS --keep` merges
# them into fuzz/corpus afterwards (minimised).
set -euo pipefail
seconds=${1:-20}
keep=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
targets=(number_fuzz baselist_fuzz settings_file_fuzz connections_fuzz screens_fuzz run_fuzz import_fuzz
  manifest_fuzz crashmail_fuzz hpt_fuzz)

CXX=clang++ cmake -S "$top" -B "$build" -DQUELMARK_FUZZ=ON -DQUELMARK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds of our own making, beside whatever the corpus already holds.
seed() { mkdir -p "$work/seeds/$1"; printf "$3" > "$work/seeds/$1/$2"; }
seed number_fuzz dec '  -2147483648'
seed number_fuzz hex '+$7fffFFFF'
seed baselist_fuzz list '; bases\r\nGEN gen |09General\r\n:ACS=s20\r\n  two  blanks \n\x1aafter'
seed settings_file_fuzz ini 'BBSSOFTWARE=renegade\r\nAKA=0\r\nMAXMESSAGES=$1F4\r\nCONNECTION=2:250/1.3\r\n;c\r\n GROUP=x\r\nDRIVEC=/tmp\r\n'
seed connections_fuzz full '21:1/100.0'
seed connections_fuzz short ' 2:250'
seed screens_fuzz codes 'Net |09chat |17area|xy|99|-1| 7|'
seed import_fuzz na '; echoes\r\n%%===\r\nFSX_GEN\tGeneral chat \r\nfsx_gen again\rADS\n'
seed import_fuzz longtag 'My \nC:<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< \0\0'
seed import_fuzz fileecho 'Area FILES 0 ! Files\r\n'
seed import_fuzz areas 'My BBS ! Sysop\r\n; c\r\nC:\\MSGS\\GEN GENERAL 2:250/1\r\n$C:\\SQ\\N net_news\r\n#C:\\P PASS\r\nP PASS2\r\n'
seed manifest_fuzz whole 'quelmark backup 2\nsequence 3\nfolder 2049:12 /home/s/run\nbegun 2026-12-24 16:09:37 UTC\nfile MBASES.DAT /b/MBASES.DAT\nbefore MBASES.DAT 10 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 0644 1000 1000\nafter MBASES.DAT 12 bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\ndirectory /b/M%%20G\nmade /b/M/G.HDR\nended 0 normal end\nunchanged\nrestored x\n'
seed crashmail_fuzz config 'AKA 21:1/999\nNODE 21:1/100 "" ""\n; c\nAREA "GEN" 21:1/999 MSG "/m/gen"\nEXPORT %%21:1/100 !21:1/101\nDESCRIPTION "Gen \\"x\\" \\\\"\nAREA "NEW" 21:1/999.0\nUNCONFIRMED\n'
seed hpt_fuzz description '#Say "hi" `id` [HOME] # and\ttabs'
seed run_fuzz renegade 'GEN gen General\r\n:INSERTBEFORE=2\r\nNEW new News\r\n:INSERTBEFORE=END\r\nOLD old Old\r\n'
seed run_fuzz later 'BBSSOFTWARE=RENEGADE\r\nBBSPATH=RL\r\nINSERTBEFORE=2\n--\nA a x\r\nB b y\r\n'
seed run_fuzz iniquity 'BBSSOFTWARE=INIQUITY\r\nBBSPATH=IQ\r\nTOSSER=GECHO\r\nTOSSERPATH=GE\r\nINSERTBEFORE=1\r\nCONNECTION=1:2/3\n--\nA a x\r\n:BBSSOFTWARE=RENEGADE\r\nB b y\r\n'

status=0
for target in "${targets[@]}"; do
  corpus="$top/fuzz/corpus/$target"
  mkdir -p "$corpus" "$work/new/$target"
  if ! "$build/$target" -runs=0 "$corpus" >"$work/$target.replay" 2>&1; then
    echo "$target: a corpus input fails"; tail -30 "$work/$target.replay"; status=1
  fi
done
[ $status -eq 0 ] || exit $status

for target in "${targets[@]}"; do
  (cd "$work" && "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$work/new/$target" "$top/fuzz/corpus/$target" "$work/seeds/$target" \
     >"$work/$target.log" 2>&1) &
done
for job in $(jobs -p); do wait "$job" || status=1; done

for target in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)
  if grep -q -E 'ERROR|crash-|deadly signal' "$work/$target.log"; then
    echo "$target: FAILED"; grep -A40 -E 'ERROR|deadly signal' "$work/$target.log" | head -60
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$top/" 2>/dev/null || true
    status=1
  else
    echo "$target: ${runs:-?} inputs in ${seconds} s, no failure"
  fi
done

if [ "$keep" = "--keep" ] && [ $status -eq 0 ]; then
  for target in "${targets[@]}"; do
    "$build/$target" -merge=1 "$top/fuzz/corpus/$target" "$work/new/$target" "$work/seeds/$target" \
      >/dev/null 2>&1
  done
fi
exit $status
