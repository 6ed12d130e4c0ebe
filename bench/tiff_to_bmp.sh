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

runs=${1:-9}
recover=${ZOL_RECOVER:-build/zol-recover}
data=build/bench-data
out=$data/tiff-to-bmp-out

[ -x "$recover" ] || { echo "build $recover first (cmake --build build)" >&2; exit 2; }
command -v tiff2rgba >/dev/null || { echo "tiffcp and tiff2rgba are needed (libtiff-tools)" >&2; exit 2; }
mkdir -p "$data"
if [ ! -f "$data/big-plain.tif" ]; then
  # The picture of jpeg_to_bmp.sh: 6000 x 4000, gradients and noise.
  /usr/bin/python3 - "$data/big-plain.tif" <<'PY'
import sys
from PIL import Image
w, h = 6000, 4000
img = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 40)
img = Image.merge('RGB', (img, noise, img.rotate(90).resize((w, h))))
img.save(sys.argv[1])
PY
fi
# tiffcp's own strips (about 8 KB of rows each: one row here).
[ -f "$data/big-zip.tif" ] || tiffcp -c zip "$data/big-plain.tif" "$data/big-zip.tif"
[ -f "$data/big-zip2.tif" ] || tiffcp -c zip:2 "$data/big-plain.tif" "$data/big-zip2.tif"

/usr/bin/python3 - "$recover" "$data" "$out" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time

recover, data, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def timed(argv):
    """Wall seconds and peak resident MiB of one process, its output emptied first."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed ({status})")
    return wall, usage.ru_maxrss / 1024

print(f"{runs} pairs a file, taken in turn; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
print("| file | zol median s | tiff2rgba median s | zol/tiff2rgba (median of pairs) | min-max of pairs | zol peak MiB | tiff2rgba peak MiB |")
print("|---|---|---|---|---|---|---|")
results = []
for name in ("big-zip", "big-zip2"):
    tiff = os.path.join(data, name + ".tif")
    zol = [recover, "-q", "-f", "bmp", "-o", os.path.join(out, "zol.bmp"), tiff]
    peer = ["tiff2rgba", "-c", "none", tiff, os.path.join(out, "tiff2rgba.tif")]
    timed(zol), timed(peer)  # warm-up: the input in the page cache
    pairs = [(timed(zol), timed(peer)) for _ in range(runs)]
    ratios = sorted(z[0] / p[0] for z, p in pairs)
    print(f"| {name} | {statistics.median(z[0] for z, _ in pairs):.3f} | {statistics.median(p[0] for _, p in pairs):.3f} "
          f"| {statistics.median(ratios):.2f} | {ratios[0]:.2f}-{ratios[-1]:.2f} "
          f"| {max(z[1] for z, _ in pairs):.0f} | {max(p[1] for _, p in pairs):.0f} |")
    results.append(f"result|Deflate TIFF 24 MP ({'predictor 2' if name.endswith('2') else 'no predictor'}) to BMP|tiff2rgba -c none|{statistics.median(ratios):.2f}|{max(z[1] for z, _ in pairs):.0f}")
    print(f"load average {os.getloadavg()[0]:.1f}", file=sys.stderr)
shutil.rmtree(out, ignore_errors=True)
# The lines bench/run-all.sh reads: work|peer|ratio|zol's peak MiB.
print("\n".join(results))
PY
