#!/usr/bin/env bash
# The long exploration of one fuzz target, outside CI: libFuzzer's fork mode
# with WORKERS processes (default 2, at most 4) for MINUTES, over a fresh
# working copy of the target's seeds and regressions in
# build-fuzz/campaign/<target>/. Crashes, leaks, timeouts and out-of-memory
# inputs do not stop it; each is written to fuzz/crashes/<target>-<kind>-<hash>
# and listed at the end with the command that replays it. Exits 1 when it
# found any.
#
#   bash fuzz/campaign.sh tiff_page 10        # or tiff_page_fuzzer
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

usage="usage: bash fuzz/campaign.sh TARGET MINUTES [WORKERS]"
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
target=${1%_fuzzer}
minutes=$2
workers=${3:-2}
[[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]] || { echo "$usage" >&2; exit 2; }
[[ "$workers" =~ ^[0-9]+$ && "$workers" -ge 1 && "$workers" -le 4 ]] || { echo "WORKERS: 1 to 4" >&2; exit 2; }

build_fuzzers

name=${target}_fuzzer
binary=$build/fuzz/$name
[ -x "$binary" ] || { echo "no fuzz target $name in $build/fuzz" >&2; exit 2; }
seeds=fuzz/corpus/$target
home=$build/campaign/$target
log=$home/campaign.log
rm -rf "$home"
mkdir -p "$home/corpus" "$crashes"
if [ -d "$seeds" ]; then cp -R "$seeds"/. "$home/corpus"/; fi
touch "$home/started"

echo "$name: $workers workers for $minutes min over $(find "$home/corpus" -type f | wc -l) seeds (log $log)"
status=0
"$binary" "$home/corpus" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time=$((minutes * 60)) "${limits[@]}" -max_len="$max_len" \
  -artifact_prefix="$crashes/$name-" >"$log" 2>&1 || status=$?

# Fork mode reports "#runs: cov: ... corp: ... oom/timeout/crash: a/b/c".
last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n1 || true)
runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
failures=$(sed -n 's/.* oom\/timeout\/crash: \([0-9/]*\).*/\1/p' <<<"$last")
mapfile -t found < <(find "$crashes" -maxdepth 1 -type f -name "$name-*" -newer "$home/started" | sort)

echo "$name: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}, oom/timeout/crash ${failures:-?}, ${#found[@]} inputs kept (exit $status)"
for input in "${found[@]}"; do
  echo "  $input"
  echo "    replay: $binary ${limits[*]} $input"
done
grep -E 'SUMMARY: |runtime error' "$log" | sort | uniq -c | sed 's/^/  /' || true
[ "${#found[@]}" -eq 0 ] && [ "$status" -eq 0 ]
