#!/usr/bin/env bash
# The JPEG codec against the system's libjpeg-turbo, with and without its
# SIMD code, on a 24-megapixel picture as 4:2:0 baseline and as progressive.
# Needs libjpeg62-turbo-dev, libjpeg-turbo-progs and Pillow.
#   bench/jpeg_codec.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
data=build-bench/data
mkdir -p "$data"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZOL_BENCH=ON -DZOL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"${BUILD_JOBS:-$(nproc)}" --target jpeg_codec_bench >/dev/null
if [ ! -f "$data/big.ppm" ]; then
  /usr/bin/python3 - "$data/big.ppm" <<'PY'
import random, sys
from PIL import Image
w, h = 6000, 4000
img = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 40)
img = Image.merge('RGB', (img, noise, img.rotate(90).resize((w, h))))
img.save(sys.argv[1])
PY
fi
[ -f "$data/base420.jpg" ] || cjpeg -dct int -quality 90 -sample 2x2 "$data/big.ppm" > "$data/base420.jpg"
[ -f "$data/prog420.jpg" ] || cjpeg -dct int -quality 90 -sample 2x2 -progressive "$data/big.ppm" > "$data/prog420.jpg"
for file in base420 prog420; do
  echo "== $file, peer with SIMD"
  build-bench/bench/jpeg_codec_bench "$data/$file.jpg" "$runs"
  echo "== $file, peer without SIMD (JSIMD_FORCENONE=1)"
  JSIMD_FORCENONE=1 build-bench/bench/jpeg_codec_bench "$data/$file.jpg" "$runs"
done
