#!/usr/bin/env bash
# The PNG codec against the system's libpng 1.6 (libpng-dev): decode and
# encode of a 4000 x 3000 photo-like picture as RGB and as RGBA, generated
# by the benchmark itself.
#   bench/png_codec.sh [RUNS]        # default 5
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZOL_BENCH=ON -DZOL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"${BUILD_JOBS:-$(nproc)}" --target png_codec_bench >/dev/null
build-bench/bench/png_codec_bench "$runs"
