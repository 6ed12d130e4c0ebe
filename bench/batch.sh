#!/usr/bin/env bash
# Times zol-recover on a batch of small damaged pictures with one engine
# (-j 1), two workers (-j 2) and one worker per core (-j $(nproc)), and
# prints the speed-ups time(-j 1) / time(-j N).
#
#   bench/batch.sh [FILES] [RUNS]     (default 300 files, 5 runs of each)
#
# The inputs are made once in $BENCH_DATA (default build/bench-data/batch)
# from the fixtures in tests/data and samples/: copies of small JPEG, PNG
# and GIF files, each damaged in one of three ways (cut short, a run of
# bytes overwritten, both). Needs a Release zol-recover: $ZOL_RECOVER,
# default build/zol-recover.
set -euo pipefail
cd "$(dirname "$0")/.."

files=${1:-300}
runs=${2:-5}
recover=${ZOL_RECOVER:-build/zol-recover}
data=${BENCH_DATA:-build/bench-data/batch}
input=$data/in-$files
out=$data/out
cores=$(nproc)

[ -x "$recover" ] || { echo "build $recover first (cmake --build build), or set ZOL_RECOVER" >&2; exit 2; }

if [ ! -d "$input" ]; then
  mkdir -p "$input.tmp"
  python3 - "$input.tmp" "$files" <<'PY'
import glob, os, random, sys

target, count = sys.argv[1], int(sys.argv[2])
sources = sorted(glob.glob("tests/data/jpeg/*.jpg") + glob.glob("tests/data/png/pngsuite/basn*.png")
                 + glob.glob("tests/data/gif/*.gif")) + ["samples/damaged.jpg"]
rng = random.Random(20261222)
for i in range(count):
    source = sources[i % len(sources)]
    data = bytearray(open(source, "rb").read())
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
    name = "IMG_%04d%s" % (i % 250, os.path.splitext(source)[1].upper())
    open(os.path.join(folder, name), "wb").write(data)
PY
  mv "$input.tmp" "$input"
fi

# One timed run into an emptied output folder; prints seconds.
timed() {
  rm -rf "$out" && mkdir -p "$out"
  local start end
  start=$(date +%s.%N)
  # Damaged files fail (exit 1); the engine's decoders complain on stderr.
  "$recover" -q -r -j "$1" -o "$out" "$input" 2>/dev/null || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm-up: the inputs into the page cache, and a check that it runs.
timed "$cores" >/dev/null
echo "$(find "$input" -type f | wc -l) files, $(ls "$out" | wc -l) pictures recovered; $runs runs each, medians"

declare -A seconds
for jobs in 1 2 "$cores"; do
  [ -n "${seconds[$jobs]:-}" ] && continue
  seconds[$jobs]=$(for _ in $(seq "$runs"); do timed "$jobs"; done | median)
done

printf '%-8s %10s %10s\n' "jobs" "seconds" "speed-up"
for jobs in 1 2 "$cores"; do
  printf '%-8s %10.3f %10.2f\n' "-j $jobs" "${seconds[$jobs]}" \
    "$(awk -v a="${seconds[1]}" -v b="${seconds[$jobs]}" 'BEGIN { print a / b }')"
  [ "$jobs" = "$cores" ] && break
done
rm -rf "$out"
