#!/usr/bin/env bash
# Times zol-recover on a folder of damaged 512 x 512 JPEG and PNG pictures
# with one engine (-j 1) and with 2, 4, 8 and one worker per core (-j N),
# runs taken in turn, and prints the speed-ups time(-j 1) / time(-j N)
# against the goal of 0.5 x N.
#
#   bench/batch.sh [FILES] [RUNS]     (default 600 files, 5 runs of each)
#
# The inputs are made once in $BENCH_DATA (default build/bench-data/batch)
# with Pillow (/usr/bin/python3): half baseline JPEGs, half PNGs, from a few
# photo-like pictures (gradients, grain, shapes), each file damaged in one
# of three ways (cut short, a run of bytes overwritten, both), in folders
# of a hundred with repeated names, as on a camera card. Needs a Release
# zol-recover: $ZOL_RECOVER, default build/zol-recover. $BATCH_JOBS lists
# other worker counts ("1 2 4").
set -euo pipefail
cd "$(dirname "$0")/.."

files=${1:-600}
runs=${2:-5}
recover=${ZOL_RECOVER:-build/zol-recover}
data=${BENCH_DATA:-build/bench-data/batch}
input=$data/in-$files
out=$data/out
cores=$(nproc)
jobs_list=${BATCH_JOBS:-"1 2 4 8 $cores"}

[ -x "$recover" ] || { echo "build $recover first (cmake --build build), or set ZOL_RECOVER" >&2; exit 2; }

if [ ! -d "$input" ]; then
  rm -rf "$input.tmp" && mkdir -p "$input.tmp"
  /usr/bin/python3 - "$input.tmp" "$files" <<'PY'
import io, os, random, sys
from PIL import Image, ImageDraw, ImageFilter

target, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20270102)
size = 512

def picture(seed):
    r = random.Random(seed)
    sky = Image.linear_gradient('L').rotate(r.choice((0, 90, 180, 270))).resize((size, size))
    glow = Image.radial_gradient('L').resize((size, size))
    grain = Image.effect_noise((size // 4, size // 4), 30 + seed * 7).resize((size, size), Image.BICUBIC)
    img = Image.merge('RGB', (sky, grain, glow))
    d = ImageDraw.Draw(img)
    for _ in range(12):
        x, y = r.randrange(size), r.randrange(size)
        w, h = r.randint(20, 160), r.randint(20, 160)
        colour = tuple(r.randrange(256) for _ in range(3))
        (d.ellipse if r.random() < 0.5 else d.rectangle)((x, y, x + w, y + h), fill=colour)
    return img.filter(ImageFilter.GaussianBlur(0.8))

encoded = []
for seed in range(8):
    img = picture(seed)
    jpeg, png = io.BytesIO(), io.BytesIO()
    img.save(jpeg, 'JPEG', quality=85 + seed)
    img.save(png, 'PNG')
    encoded.append(('.JPG', jpeg.getvalue()))
    encoded.append(('.PNG', png.getvalue()))

for i in range(count):
    ext, source = encoded[i % len(encoded)]
    data = bytearray(source)
    kind = i % 3
    if kind in (0, 2):      # cut short: 60-95 % of the file is left
        data = data[: max(16, len(data) * rng.randint(60, 95) // 100)]
    if kind in (1, 2):      # 8-64 bytes overwritten past the first quarter
        start = rng.randint(len(data) // 4, max(len(data) // 4, len(data) - 65))
        for j in range(start, min(len(data), start + rng.randint(8, 64))):
            data[j] = rng.randrange(256)
    # A folder per hundred files and repeated names, as on a camera card.
    folder = os.path.join(target, "DCIM", "%03d" % (100 + i // 100))
    os.makedirs(folder, exist_ok=True)
    name = "IMG_%04d%s" % (i % 250, ext)
    open(os.path.join(folder, name), "wb").write(data)
PY
  mv "$input.tmp" "$input"
fi

# Runs taken in turn (-j 1, -j 2, ..., -j 1, ...), each into an emptied
# output folder; the median of each and the largest process's peak memory.
/usr/bin/python3 - "$recover" "$input" "$out" "$runs" $jobs_list <<'PY'
import os, shutil, statistics, subprocess, sys, time

recover, input_dir, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
jobs = sorted(set(int(j) for j in sys.argv[5:]) | {1})

peak = 0  # MiB of the biggest process (the tool or one worker) in any run


def timed(n):
    global peak
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    # Damaged files fail (exit 1); the engine's decoders complain on stderr.
    proc = subprocess.Popen([recover, "-q", "-r", "-j", str(n), "-o", out, input_dir],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"zol-recover -j {n} failed ({status})")
    peak = max(peak, usage.ru_maxrss // 1024)
    return wall


timed(max(jobs))  # warm-up: the inputs in the page cache, and a check that it runs
inputs = sum(len(f) for _, _, f in os.walk(input_dir))
recovered = len(os.listdir(out))
seconds = {n: [] for n in jobs}
for _ in range(runs):
    for n in jobs:
        seconds[n].append(timed(n))
shutil.rmtree(out, ignore_errors=True)

print(f"{inputs} files, {recovered} pictures recovered; {runs} runs each, taken in turn, medians; "
      f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
print(f"{'jobs':<8} {'seconds':>10} {'speed-up':>10} {'goal':>8}")
base = statistics.median(seconds[1])
for n in jobs:
    m = statistics.median(seconds[n])
    print(f"{'-j ' + str(n):<8} {m:10.3f} {base / m:10.2f} {0.5 * n:8.1f}")
top = max(jobs)
# The line bench/run-all.sh reads: work|peer|ratio|peak MiB. The ratio is
# time(-j N) against time(-j 1) / N, that is N / speed-up: 2 meets the goal.
print(f"result|{inputs} damaged 512 x 512 JPEG and PNG, -j {top} (speed-up {base / statistics.median(seconds[top]):.2f})"
      f"|-j 1, time / {top}|{statistics.median(seconds[top]) * top / base:.2f}|{peak}")
PY
