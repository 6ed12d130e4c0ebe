# What the benchmark scripts share. Each script changes to the repository
# root first, then:
#   source bench/common.sh

# use_recover: $recover, the zol-recover to time (ZOL_RECOVER, else
# build/zol-recover), which must be built, and $data, build/bench-data/.
use_recover() {
  recover=${ZOL_RECOVER:-build/zol-recover}
  data=build/bench-data
  [ -x "$recover" ] || { echo "build $recover first (cmake --build build)" >&2; exit 2; }
  mkdir -p "$data"
}

# bench_build TARGET...: the benchmark programs, Release, in build-bench/
# (-DZOL_BENCH=ON links the peer libraries).
bench_build() {
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZOL_BENCH=ON -DZOL_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target "$@" >/dev/null
}

# big_picture PATH: the 24-megapixel picture of the JPEG and TIFF
# benchmarks (6000 x 4000: gradients and noise), made once; PATH's ending
# names the format.
big_picture() {
  [ -f "$1" ] && return 0
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
w, h = 6000, 4000
img = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 40)
img = Image.merge('RGB', (img, noise, img.rotate(90).resize((w, h))))
img.save(sys.argv[1])
PY
}

# big_jpegs DIR: the big picture as DIR/big.ppm and cjpeg's 4:2:0 baseline
# and progressive files of it, DIR/base420.jpg and DIR/prog420.jpg.
big_jpegs() {
  big_picture "$1/big.ppm"
  [ -f "$1/base420.jpg" ] || cjpeg -dct int -quality 90 -sample 2x2 "$1/big.ppm" > "$1/base420.jpg"
  [ -f "$1/prog420.jpg" ] || cjpeg -dct int -quality 90 -sample 2x2 -progressive "$1/big.ppm" > "$1/prog420.jpg"
}

# fresh_out: $out emptied. timed COMMAND...: one run of the command into an
# emptied $out; prints its wall seconds.
fresh_out() { rm -rf "$out" && mkdir -p "$out"; }

timed() {
  fresh_out
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
