#!/usr/bin/env bash
# Builds the decoder's libFuzzer target (clang, ASan, UBSan) in build-fuzz and fuzzes it for a
# minute, then prints how many inputs ran. The corpus stays in build-fuzz/corpus between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh fuzz
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DORVEX_FUZZ=ON >/dev/null

# FUZZ_TARGET=paradox fuzzes the Paradox table reader instead, strict and lenient. Seeds are the
# real test tables up to 64 KB and tables of the terminal's own layouts (the client table with
# its 36 curve fields, the etalon table, a keyed list, a cut .mb) from make_paradox_seeds: a
# little-endian length of the .db, the .db, then its .mb (length ffffffff: no .mb).
if [ "${FUZZ_TARGET:-decoder}" = paradox ]; then
  ninja -C "$build" -j2 fuzz_paradox make_paradox_seeds
  corpus=$build/corpus-paradox
  mkdir -p "$corpus"
  [ -e "$corpus/seed-client-1251" ] || "$build/tests/fuzz/make_paradox_seeds" "$corpus"
  if [ -z "$(ls "$corpus" | grep -v '^seed-\(client\|etalon\|cars\)')" ]; then
    # The shared tables beside the checkout, or where ORVEX_TESTDATA points (as for the tests).
    shopt -s nullglob
    for db in "${ORVEX_TESTDATA:-../shared/testdata}"/paradox/*/*.[dD][bB]; do
      mb=$(find "$(dirname "$db")" -maxdepth 1 -iname "$(basename "${db%.*}").mb" | head -n 1)
      out=$corpus/seed-$(basename "$db")
      if [ -n "$mb" ]; then
        printf '%08x' "$(stat -c %s "$db")" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/' | xxd -r -p >"$out"
        cat "$db" "$mb" >>"$out"
      else
        printf '\xff\xff\xff\xff' >"$out"
        cat "$db" >>"$out"
      fi
      [ "$(stat -c %s "$out")" -le 65536 ] || rm "$out"
    done
  fi
  log=$build/fuzz-paradox.log
  rc=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "$build/tests/fuzz/fuzz_paradox" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" >"$log" 2>&1 || rc=$?
  tail -n 25 "$log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "executed inputs: ${runs:-unknown}"
  exit "$rc"
fi
ninja -C "$build" -j2 fuzz_decoder

corpus=$build/corpus
mkdir -p "$corpus"
# A seed per report kind, so the fuzzer starts from reports the stand really sends. The first
# byte picks the shape: 00 = one report, 01 = a stream of length-prefixed reports.
seed() { printf '%s' "$2" | xxd -r -p >"$corpus/seed-$1"; }
if [ -z "$(ls -A "$corpus")" ]; then
  seed display-lower  "00 00 2d20a0c8e6 4142434445464748494a4b 01 00 05 06 00"
  seed display-upper  "00 01 2d20a0c8e6 4142434445464748494a4b 01 00 10 27 01"
  seed resistance     "00 02 00004841 0000c842 0000c07f 66a6c742 00000000 cdcccc3d"
  seed pulse          "00 04 02 e803 a0252600"
  seed cleaning       "00 06 02 00247449"
  seed scope-stream   "01 40 12 00 03 28 e803 $(printf '00%.0s' {1..58}) 40 12 01 $(printf '11%.0s' {1..62}) fe 0a ff"
fi

log=$build/fuzz.log
rc=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  "$build/tests/fuzz/fuzz_decoder" -max_total_time="$seconds" -max_len=128 -print_final_stats=1 \
  "$corpus" >"$log" 2>&1 || rc=$?
tail -n 25 "$log"
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "executed inputs: ${runs:-unknown}"
exit "$rc"
