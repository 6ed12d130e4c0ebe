#!/usr/bin/env bash
# Colour reduction to 8 bits and the JPEG, PNG and GIF writers of the engine
# against ImageMagick doing the same jobs on a 12-megapixel picture.
# Needs imagemagick and Pillow for /usr/bin/python3.
#   bench/output_converters.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
data=build-bench/data
mkdir -p "$data"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZOL_BENCH=ON -DZOL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"${BUILD_JOBS:-$(nproc)}" --target output_bench >/dev/null
if [ ! -f "$data/photo12.bmp" ]; then
  /usr/bin/python3 - "$data/photo12.bmp" <<'PY'
import sys
from PIL import Image, ImageFilter
w, h = 4000, 3000
# Smooth areas, edges and fine noise, like a photograph.
base = Image.radial_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 24).filter(ImageFilter.GaussianBlur(2))
mandel = Image.effect_mandelbrot((w, h), (-2.2, -1.2, 1.0, 1.2), 60)
Image.merge('RGB', (base, noise, mandel)).save(sys.argv[1])
PY
fi
out=build-bench/out
# The engine's fixed 256-colour table as ImageMagick's remap target: the
# same nearest-colour reduction, without dithering.
build-bench/bench/output_bench --palette "$data/palette256.ppm"
build-bench/bench/output_bench "$data/photo12.bmp" "$out" "$runs" > "$out.ours.txt"
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
peer() {  # peer NAME COMMAND...
  local name=$1; shift
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'
  done | median | sed "s/^/$name /"
}
mkdir -p "$out/peer"
{
  peer reduce8 convert "$data/photo12.bmp" +dither -remap "$data/palette256.ppm" -type Palette "BMP3:$out/peer/r.bmp"
  peer jpg convert "$data/photo12.bmp" -quality 100 "$out/peer/o.jpg"
  peer png convert "$data/photo12.bmp" "$out/peer/o.png"
  peer gif convert "$data/photo12.bmp" +dither -remap "$data/palette256.ppm" "$out/peer/o.gif"
} > "$out.peer.txt"
printf '%-8s %10s %10s %8s\n' task zol imagemagick zol/im
join <(sort "$out.ours.txt") <(sort "$out.peer.txt") | while read -r task ours theirs; do
  awk -v t="$task" -v a="$ours" -v b="$theirs" 'BEGIN {printf "%-8s %10.3f %10.3f %8.2f\n", t, a, b, a / b}'
done
# The lines bench/run-all.sh reads: work|peer|ratio|peak (the engine's side
# runs in one process for all four tasks: none).
join <(sort "$out.ours.txt") <(sort "$out.peer.txt") | while read -r task ours theirs; do
  awk -v t="$task" -v a="$ours" -v b="$theirs" \
    'BEGIN {printf "result|%s of a 12 MP bitmap, in process|ImageMagick convert|%.2f|-\n", t == "reduce8" ? "8-bit colour reduction" : toupper(t) " writer", a / b}'
done
