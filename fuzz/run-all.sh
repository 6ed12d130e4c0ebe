#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each
# *_fuzzer for SECONDS (default 30) on a working copy of its seed corpus
# fuzz/corpus/<name without _fuzzer>/. Inputs that crash, leak or hang are
# kept in fuzz/crashes/. Exits non-zero when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=build-fuzz
crashes=fuzz/crashes

CC=clang CXX=clang++ cmake -S . -B "$build" -DZOL_FUZZ=ON -DZOL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target fuzzers >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

mkdir -p "$crashes"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
shopt -s nullglob
targets=("$build"/fuzz/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built in $build/fuzz" >&2
  exit 1
fi
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  seeds=fuzz/corpus/${name%_fuzzer}
  work=$build/corpus/${name%_fuzzer}
  log=$build/$name.log
  rm -rf "$work"
  mkdir -p "$work"
  if [ -d "$seeds" ]; then cp -R "$seeds"/. "$work"/; fi

  status=0
  "$binary" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/$name-" >"$log" 2>&1 || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  if [ "$status" -eq 0 ]; then
    verdict=ok
  else
    failed=1
    verdict="FAILED (exit $status): $(grep -m1 -E 'ERROR: |SUMMARY: |runtime error' "$log" || echo 'see log')"
  fi
  echo "$name: ${runs:-?} runs in ${took:-?}s, ${speed:-?} exec/s, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}, peak rss ${rss:-?} MB: $verdict (log $log)"
  if [ "$status" -ne 0 ]; then
    # The first frames in this tree's code, else the first of all.
    frames=$(grep -E '^ *#[0-9]+ 0x' "$log" | grep -F -e "$PWD/src/" -e "$PWD/fuzz/" | head -n 8 || true)
    [ -n "$frames" ] || frames=$(grep -E '^ *#[0-9]+ 0x' "$log" | head -n 8 || true)
    [ -z "$frames" ] || sed 's/^ */    /' <<<"$frames"
    sed -n 's/.*Test unit written to \(.*\)/    input: \1/p' "$log"
  fi
done
exit "$failed"
