#!/usr/bin/env bash
# The JPEG codec against the system's libjpeg-turbo, with and without its
# SIMD code, on a 24-megapixel picture as 4:2:0 baseline and as progressive.
# Needs libjpeg62-turbo-dev, libjpeg-turbo-progs and Pillow.
#   bench/jpeg_codec.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
runs=${1:-5}
data=build-bench/data
mkdir -p "$data"
bench_build jpeg_codec_bench
big_jpegs "$data"
for file in base420 prog420; do
  echo "== $file, peer with SIMD"
  build-bench/bench/jpeg_codec_bench "$data/$file.jpg" "$runs"
  echo "== $file, peer without SIMD (JSIMD_FORCENONE=1)"
  JSIMD_FORCENONE=1 build-bench/bench/jpeg_codec_bench "$data/$file.jpg" "$runs"
done
