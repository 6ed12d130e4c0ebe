#!/usr/bin/env bash
# Times the recovery of a 24-megapixel 24-bit bitmap into a bitmap against a
# plain copy of the same file, the floor for a tool that reads the whole
# input and writes one output of about the same size.
#
#   bench/bmp_recovery.sh [RUNS]      (default 7 runs of each, after one warm-up)
#
# Needs build/zol-recover (Release) and python3 with Pillow for the input,
# which is made once in build/bench-data/. The last line is the one
# bench/run-all.sh reads (bench/common.sh: result_line).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh

runs=${1:-7}
recover=build/zol-recover
data=build/bench-data
input=$data/big.bmp
out=$data/out

[ -x "$recover" ] || { echo "build $recover first (cmake --build build)" >&2; exit 2; }
mkdir -p "$data"
if [ ! -f "$input" ]; then
  /usr/bin/python3 - "$input" <<'PY'
import sys
from PIL import Image

# 6000 x 4000: a diagonal gradient in two channels and noise in the third,
# so that no row repeats and the picture is far from uniform.
w, h = 6000, 4000
across = Image.linear_gradient("L").rotate(90).resize((w, h))
down = Image.linear_gradient("L").resize((w, h))
noise = Image.effect_noise((w, h), 64)
Image.merge("RGB", (across, down, noise)).save(sys.argv[1], "BMP")
PY
fi

fresh_out() { rm -rf "$out" && mkdir -p "$out"; }

# One timed run of a command into an emptied output folder; prints seconds.
timed() {
  fresh_out
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

zol_run() { "$recover" -q -o "$out" -f bmp "$input"; }
copy_run() { cp "$input" "$out/copy.bmp"; }

# The warm-up puts the input in the page cache and checks that recovery works.
fresh_out
if ! zol_run || [ -z "$(ls -A "$out")" ]; then
  echo "zol-recover did not recover $input (BMP recovery not working yet); copy only" >&2
  zol_ok=0
else
  zol_ok=1
fi
fresh_out
copy_run

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

zol_times=()
copy_times=()
# Turn about, so that a drift of the machine's speed touches both alike.
for ((i = 0; i < runs; i++)); do
  if [ "$zol_ok" = 1 ]; then zol_times+=("$(timed zol_run)"); fi
  copy_times+=("$(timed copy_run)")
done
rm -rf "$out"

copy_median=$(printf '%s\n' "${copy_times[@]}" | median)
printf 'input: %s (%s bytes), %d runs each\n' "$input" "$(stat -c %s "$input")" "$runs"
printf 'copy         median %.3f s\n' "$copy_median"
if [ "$zol_ok" = 1 ]; then
  zol_median=$(printf '%s\n' "${zol_times[@]}" | median)
  printf 'zol-recover  median %.3f s\n' "$zol_median"
  awk -v z="$zol_median" -v c="$copy_median" 'BEGIN { printf "ratio zol/copy: %.2f\n", z / c }'
  # One more run for zol-recover's peak memory.
  fresh_out
  peak=$(peak_mib "$recover" -q -o "$out" -f bmp "$input")
  rm -rf "$out"
  result_line "BMP 24 MP to BMP" "cp of the file" "$(awk -v z="$zol_median" -v c="$copy_median" 'BEGIN { print z / c }')" "$peak"
else
  echo 'zol-recover  not measured (recovery failed)'
fi
