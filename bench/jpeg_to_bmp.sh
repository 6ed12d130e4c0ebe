#!/usr/bin/env bash
# Whole processes: a 24-megapixel JPEG recovered into a bitmap by
# zol-recover against libjpeg-turbo's djpeg writing the same bitmap, as
# 4:2:0 baseline and as progressive, RUNS pairs taken in turn.
#
#   bench/jpeg_to_bmp.sh [RUNS]       (default 9 pairs a file, after one warm-up)
#
# Needs build/zol-recover (Release), djpeg and cjpeg (libjpeg-turbo-progs)
# and python3 with Pillow for the picture, made once in build/bench-data/.
# ZOL_SIMD=none in the environment times the engine's scalar code;
# ZOL_RECOVER=PATH times another build of zol-recover.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

runs=${1:-9}
use_recover
out=$data/jpeg-to-bmp-out
command -v djpeg >/dev/null || { echo "djpeg is needed (libjpeg-turbo-progs)" >&2; exit 2; }
big_jpegs "$data"

/usr/bin/python3 - "$recover" "$data" "$out" "$runs" <<'PY'
import os, shutil, sys
sys.path.insert(0, "bench")
from whole_process import print_header, print_pairs

recover, data, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
print(f"{runs} pairs a file, taken in turn; ZOL_SIMD={os.environ.get('ZOL_SIMD', '(unset)')}; "
      f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
print_header("djpeg")
for name in ("base420", "prog420"):
    jpeg = os.path.join(data, name + ".jpg")
    zol = [recover, "-q", "-f", "bmp", "-o", os.path.join(out, "zol.bmp"), jpeg]
    peer = ["djpeg", "-bmp", "-outfile", os.path.join(out, "djpeg.bmp"), jpeg]
    print_pairs(name, zol, peer, runs, out)
shutil.rmtree(out, ignore_errors=True)
PY
