#!/usr/bin/env bash
# Whole processes: a 24-megapixel Deflate TIFF recovered into a bitmap by
# zol-recover against libtiff's tiff2rgba writing the picture as an
# uncompressed RGBA TIFF, without and with the horizontal predictor, RUNS
# pairs taken in turn.
#
#   bench/tiff_to_bmp.sh [RUNS]       (default 9 pairs a file, after one warm-up)
#
# Needs build/zol-recover (Release), tiffcp and tiff2rgba (libtiff-tools)
# and python3 with Pillow for the picture, made once in build/bench-data/.
# ZOL_RECOVER=PATH times another build of zol-recover.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

runs=${1:-9}
use_recover
out=$data/tiff-to-bmp-out
command -v tiff2rgba >/dev/null || { echo "tiffcp and tiff2rgba are needed (libtiff-tools)" >&2; exit 2; }
# The picture of jpeg_to_bmp.sh, uncompressed.
big_picture "$data/big-plain.tif"
# tiffcp's own strips (about 8 KB of rows each: one row here).
[ -f "$data/big-zip.tif" ] || tiffcp -c zip "$data/big-plain.tif" "$data/big-zip.tif"
[ -f "$data/big-zip2.tif" ] || tiffcp -c zip:2 "$data/big-plain.tif" "$data/big-zip2.tif"

/usr/bin/python3 - "$recover" "$data" "$out" "$runs" <<'PY'
import os, shutil, sys
sys.path.insert(0, "bench")
from whole_process import print_header, print_pairs

recover, data, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
print(f"{runs} pairs a file, taken in turn; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
print_header("tiff2rgba")
for name in ("big-zip", "big-zip2"):
    tiff = os.path.join(data, name + ".tif")
    zol = [recover, "-q", "-f", "bmp", "-o", os.path.join(out, "zol.bmp"), tiff]
    peer = ["tiff2rgba", "-c", "none", tiff, os.path.join(out, "tiff2rgba.tif")]
    print_pairs(name, zol, peer, runs, out)
    print(f"load average {os.getloadavg()[0]:.1f}", file=sys.stderr)
shutil.rmtree(out, ignore_errors=True)
PY
