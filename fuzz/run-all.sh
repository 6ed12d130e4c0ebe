#!/usr/bin/env bash
# CI's fuzz stage: fixed work, no clock in the verdict. Builds the
# fuzz targets into build-fuzz/, then for each *_fuzzer (or only the TARGETs
# named):
#   1. runs it once over every file of fuzz/corpus/<target>/, whole: the
#      seeds and the regression inputs fuzzing found earlier;
#   2. explores from those files for a fixed number of runs (the table below)
#      with a fixed random seed in one process: no time limit, no parallel
#      jobs, a fixed maximum length, the seeds read in name order and a fresh
#      output corpus.
# Only the 25 s limit per unit involves the clock, far above what any unit
# takes. Inputs that crash, leak, hang or go over the memory limits are kept
# in fuzz/crashes/; the stage exits non-zero when any target had one.
#
#   bash fuzz/run-all.sh [TARGET...]       # e.g. tiff_page or tiff_page_fuzzer
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

seed=1
# Runs of the exploration per target, chosen for about 10-40 s each here
# (the whole stage about 4-5 minutes); a target missing from the table gets
# default_runs.
declare -A explore_runs=(
  [bmp_decode]=3000
  [gif_decode]=30000
  [gif_scan]=60000
  [jpeg_decode]=20000
  [png_decode]=10000
  [raw_decode]=8000
  [tiff_decode]=30000
  [tiff_fax]=10000
  [tiff_ojpeg]=10000
  [tiff_page]=50000
)
default_runs=10000

started=$SECONDS
build_fuzzers
mkdir -p "$crashes"

shopt -s nullglob
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=("$build/fuzz/${t%_fuzzer}_fuzzer"); done
else
  targets=("$build"/fuzz/*_fuzzer)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built in $build/fuzz" >&2
  exit 1
fi

failed=0
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  target=${name%_fuzzer}
  if [ ! -x "$binary" ]; then
    echo "$name: not built" >&2
    failed=1
    continue
  fi
  seeds=fuzz/corpus/$target
  work=$build/corpus/$target
  log=$build/$name.log
  seeds_log=$build/$name.seeds.log
  rm -rf "$work"
  mkdir -p "$work"

  # 1. Every committed input, whole (no length limit), once.
  files=()
  if [ -d "$seeds" ]; then mapfile -t files < <(find "$seeds" -type f | LC_ALL=C sort); fi
  seed_status=0
  if [ ${#files[@]} -gt 0 ]; then
    "$binary" "${limits[@]}" "${files[@]}" >"$seeds_log" 2>&1 || seed_status=$?
  else
    : >"$seeds_log"
  fi

  # 2. The fixed exploration. The seeds go in as a list in name order:
  # libFuzzer sorts its corpus by size only, so the order a directory lists
  # files of equal size in would change the outcome. No values of traced
  # comparisons become mutations: some are addresses, different in every
  # process. The entropic schedule is off: it weighs units by the time they
  # took. Nothing is reloaded from the output corpus. The targets are built
  # without the two features whose coverage followed addresses (see
  # fuzz/CMakeLists.txt), so two runs of one commit execute the same units
  # and end with the same coverage and corpus.
  runs=${explore_runs[$target]:-$default_runs}
  seed_list=()
  if [ ${#files[@]} -gt 0 ]; then
    printf '%s\n' "${files[@]}" | paste -sd, >"$work.list"
    seed_list=(-seed_inputs=@"$work.list")
  fi
  status=0
  begin=$SECONDS
  "$binary" "$work" "${seed_list[@]}" -seed="$seed" -runs="$runs" -reload=0 -max_len="$max_len" \
    -use_cmp=0 -use_memmem=0 -entropic=0 \
    "${limits[@]}" -print_final_stats=1 -artifact_prefix="$crashes/$name-" >"$log" 2>&1 || status=$?
  took=$((SECONDS - begin))

  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  new_units=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  if [ "$seed_status" -ne 0 ]; then
    verdict="FAILED on a committed input (exit $seed_status): $(first_error "$seeds_log")"
  elif [ "$status" -ne 0 ]; then
    verdict="FAILED (exit $status): $(first_error "$log")"
  else
    verdict=ok
  fi
  echo "$name: ${#files[@]} committed inputs; ${done_runs:-?} runs (seed $seed) in ${took}s, ${speed:-?} exec/s," \
    "cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}, new ${new_units:-?}, peak rss ${rss:-?} MB: $verdict (log $log)"
  if [ "$seed_status" -ne 0 ]; then
    failed=1
    sed -n 's/^Running: \(.*\)/\1/p' "$seeds_log" | tail -n1 | sed 's/^/    committed input: /'
    show_failure "$seeds_log"
  elif [ "$status" -ne 0 ]; then
    failed=1
    show_failure "$log"
  fi
done
echo "fuzz stage: ${#targets[@]} targets in $((SECONDS - started))s"
exit "$failed"
