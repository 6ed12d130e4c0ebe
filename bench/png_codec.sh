#!/usr/bin/env bash
# The PNG codec against the system's libpng 1.6 (libpng-dev): decode and
# encode of a 4000 x 3000 photo-like picture as RGB and as RGBA, generated
# by the benchmark itself.
#   bench/png_codec.sh [RUNS]        # default 5
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
runs=${1:-5}
bench_build png_codec_bench
build-bench/bench/png_codec_bench "$runs"
