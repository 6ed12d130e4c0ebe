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

runs=${1:-9}
recover=${ZOL_RECOVER:-build/zol-recover}
data=build/bench-data
out=$data/jpeg-to-bmp-out

[ -x "$recover" ] || { echo "build $recover first (cmake --build build)" >&2; exit 2; }
command -v djpeg >/dev/null || { echo "djpeg is needed (libjpeg-turbo-progs)" >&2; exit 2; }
mkdir -p "$data"
if [ ! -f "$data/big.ppm" ]; then
  # The picture of jpeg_codec.sh: 6000 x 4000, gradients and noise.
  /usr/bin/python3 - "$data/big.ppm" <<'PY'
import sys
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

print(f"{runs} pairs a file, taken in turn; ZOL_SIMD={os.environ.get('ZOL_SIMD', '(unset)')}; "
      f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
print("| file | zol median s | djpeg median s | zol/djpeg (median of pairs) | min-max of pairs | zol peak MiB | djpeg peak MiB |")
print("|---|---|---|---|---|---|---|")
results = []
for name in ("base420", "prog420"):
    jpeg = os.path.join(data, name + ".jpg")
    zol = [recover, "-q", "-f", "bmp", "-o", os.path.join(out, "zol.bmp"), jpeg]
    peer = ["djpeg", "-bmp", "-outfile", os.path.join(out, "djpeg.bmp"), jpeg]
    timed(zol), timed(peer)  # warm-up: the input in the page cache
    pairs = [(timed(zol), timed(peer)) for _ in range(runs)]
    ratios = sorted(z[0] / p[0] for z, p in pairs)
    print(f"| {name} | {statistics.median(z[0] for z, _ in pairs):.3f} | {statistics.median(p[0] for _, p in pairs):.3f} "
          f"| {statistics.median(ratios):.2f} | {ratios[0]:.2f}-{ratios[-1]:.2f} "
          f"| {max(z[1] for z, _ in pairs):.0f} | {max(p[1] for _, p in pairs):.0f} |")
    results.append(f"result|JPEG 24 MP {dict(base420='baseline', prog420='progressive')[name]} 4:2:0 to BMP|djpeg -bmp|{statistics.median(ratios):.2f}|{max(z[1] for z, _ in pairs):.0f}")
shutil.rmtree(out, ignore_errors=True)
# The lines bench/run-all.sh reads: work|peer|ratio|zol's peak MiB.
print("\n".join(results))
PY
