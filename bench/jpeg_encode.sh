#!/usr/bin/env bash
# Times JPEG encoding at quality 100 as whole processes: zol-recover turning
# a 24-megapixel 24-bit bitmap into a JPEG (it reads and checks the bitmap,
# then encodes 4:2:0 baseline at quality 100 with the standard tables)
# against libjpeg-turbo's cjpeg -quality 100 -baseline -dct int on the same
# picture, once read from the same BMP (like for like: both decode the
# bitmap) and once from a PPM. zol runs with its vector kernels and with
# ZOL_SIMD=none. Runs alternate; medians are printed.
#
#   bench/jpeg_encode.sh [RUNS]      (default 7 runs of each, after one warm-up)
#
# Needs build/zol-recover (Release), cjpeg (libjpeg-turbo-progs) and python3
# with Pillow for the input, which is made once in build/bench-data/. The
# last line is the one bench/run-all.sh reads (bench/common.sh: result_line).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh

runs=${1:-7}
recover=build/zol-recover
data=build/bench-data
bmp=$data/encode.bmp
ppm=$data/encode.ppm
out=$data/encode-out

[ -x "$recover" ] || { echo "build $recover first (cmake --build build)" >&2; exit 2; }
command -v cjpeg >/dev/null || { echo "cjpeg not found (libjpeg-turbo-progs)" >&2; exit 2; }
mkdir -p "$data"
if [ ! -f "$bmp" ] || [ ! -f "$ppm" ]; then
  /usr/bin/python3 - "$bmp" "$ppm" <<'PY'
import sys
from PIL import Image

# 6000 x 4000: gradients in two channels and noise in the third, so that
# no row repeats and the coefficients are dense, as in a photograph.
w, h = 6000, 4000
across = Image.linear_gradient("L").rotate(90).resize((w, h))
down = Image.linear_gradient("L").resize((w, h))
noise = Image.effect_noise((w, h), 40)
img = Image.merge("RGB", (across, noise, down))
img.save(sys.argv[1], "BMP")
img.save(sys.argv[2])
PY
fi

fresh_out() { rm -rf "$out" && mkdir -p "$out"; }

timed() {
  fresh_out
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

zol_run() { "$recover" -q -o "$out" -f jpg "$bmp"; }
zol_scalar_run() { ZOL_SIMD=none "$recover" -q -o "$out" -f jpg "$bmp"; }
cjpeg_bmp_run() { cjpeg -quality 100 -baseline -dct int -outfile "$out/peer.jpg" "$bmp"; }
cjpeg_ppm_run() { cjpeg -quality 100 -baseline -dct int -outfile "$out/peer.jpg" "$ppm"; }

# Warm-up: the inputs go into the page cache, and the scan bytes of zol's
# file are checked against cjpeg's (the headers differ in the JFIF density).
fresh_out
zol_run
ours=$(find "$out" -name '*.jpg' | head -1)
[ -n "$ours" ] || { echo "zol-recover wrote no JPEG for $bmp" >&2; exit 1; }
cjpeg_ppm_run
scan() { /usr/bin/python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
i = d.index(b"\xff\xda")
import hashlib; print(len(d) - i, hashlib.sha256(d[i:]).hexdigest())' "$1"; }
if [ "$(scan "$ours")" = "$(scan "$out/peer.jpg")" ]; then same=identical; else same=DIFFERENT; fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

zol=() scalar=() peer_bmp=() peer_ppm=()
for ((i = 0; i < runs; i++)); do
  zol+=("$(timed zol_run)")
  peer_bmp+=("$(timed cjpeg_bmp_run)")
  scalar+=("$(timed zol_scalar_run)")
  peer_ppm+=("$(timed cjpeg_ppm_run)")
done
rm -rf "$out"

m_zol=$(printf '%s\n' "${zol[@]}" | median)
m_scalar=$(printf '%s\n' "${scalar[@]}" | median)
m_bmp=$(printf '%s\n' "${peer_bmp[@]}" | median)
m_ppm=$(printf '%s\n' "${peer_ppm[@]}" | median)
printf 'input: %s, %d runs each, load average %s; scan bytes %s to cjpeg'"'"'s\n' "$bmp" "$runs" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$same"
printf 'cjpeg (BMP in)          median %.3f s\n' "$m_bmp"
printf 'cjpeg (PPM in)          median %.3f s\n' "$m_ppm"
printf 'zol-recover             median %.3f s  ratio to cjpeg BMP %.2f, PPM %.2f\n' "$m_zol" \
  "$(awk -v a="$m_zol" -v b="$m_bmp" 'BEGIN{print a/b}')" "$(awk -v a="$m_zol" -v b="$m_ppm" 'BEGIN{print a/b}')"
printf 'zol-recover ZOL_SIMD=none median %.3f s  ratio to cjpeg BMP %.2f, PPM %.2f\n' "$m_scalar" \
  "$(awk -v a="$m_scalar" -v b="$m_bmp" 'BEGIN{print a/b}')" "$(awk -v a="$m_scalar" -v b="$m_ppm" 'BEGIN{print a/b}')"
fresh_out
peak=$(peak_mib "$recover" -q -o "$out" -f jpg "$bmp")
rm -rf "$out"
result_line "JPEG encode q100, BMP 24 MP to JPEG" "cjpeg -quality 100 -baseline -dct int (BMP in)" \
  "$(awk -v a="$m_zol" -v b="$m_bmp" 'BEGIN{print a/b}')" "$peak"
