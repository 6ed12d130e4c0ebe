#!/usr/bin/env bash
# The TIFF reader against Debian's libtiff (libtiff-dev, libtiff-tools,
# Pillow): a 4000 x 3000 photo-like RGB picture made with Pillow, stored by
# tiffcp as LZW with predictor 2, as Deflate with predictor 2 and as JPEG
# (YCbCr 4:2:0), 32 rows per strip, and an A4 page at 300 dpi in Group 4
# and in Group 3 2-D; each read whole as RGBA and strip by strip, by both
# readers in one process.
#   bench/tiff_codec.sh [RUNS]        # default 5
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=build-bench-tiff
data=$build/data
mkdir -p "$data"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOL_BENCH=ON -DZOL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target tiff_codec_bench >/dev/null
if [ ! -f "$data/photo.tif" ]; then
  /usr/bin/python3 - "$data/photo.tif" <<'PY'
import sys
from PIL import Image, ImageDraw, ImageFilter
w, h = 4000, 3000
sky = Image.linear_gradient('L').resize((w, h))
glow = Image.radial_gradient('L').resize((w, h))
grain = Image.effect_noise((w // 4, h // 4), 60).resize((w, h), Image.BICUBIC)
fine = Image.effect_noise((w, h), 8)
img = Image.merge('RGB', (sky, glow, Image.blend(grain, sky, 0.5)))
d = ImageDraw.Draw(img)
for i in range(40):
    x, y = (i * 733) % w, (i * 461) % h
    d.ellipse((x, y, x + 300, y + 200), fill=((i * 47) % 256, (i * 91) % 256, (i * 13) % 256))
img = img.filter(ImageFilter.GaussianBlur(2))
img = Image.merge('RGB', [Image.blend(c, fine, 0.1) for c in img.split()])
img.save(sys.argv[1])
PY
fi
for kind in lzw:2 zip:2 jpeg; do
  name=photo-${kind%%:*}.tif
  [ -f "$data/$name" ] || tiffcp -c "$kind" -r 32 "$data/photo.tif" "$data/$name"
done
# An A4 page at 300 dpi (2480 x 3508) of text-like blocks, rules and a
# picture area, bilevel, stored by tiffcp as Group 4, 32 rows per strip.
if [ ! -f "$data/page-g4.tif" ]; then
  /usr/bin/python3 - "$data/page.tif" <<'PY'
import random, sys
from PIL import Image, ImageDraw
w, h = 2480, 3508
rnd = random.Random(4)
img = Image.new('1', (w, h), 1)
d = ImageDraw.Draw(img)
y = 200
while y < h - 300:
    x = 200
    while x < w - 300:
        word = rnd.randint(40, 260)
        d.rectangle((x, y, x + word, y + 28), fill=0)
        for k in range(x + 6, x + word, 17):
            d.rectangle((k, y + 6, k + 5, y + 22), fill=1)
        x += word + 30
    y += 60 if rnd.random() > 0.1 else 140
d.line((150, 150, w - 150, 150), fill=0, width=5)
d.ellipse((1500, 2200, 2300, 3000), outline=0, width=12)
img.save(sys.argv[1])
PY
  tiffcp -c g4 -r 32 "$data/page.tif" "$data/page-g4.tif"
fi
# The same page as Group 3 with 2-D coding.
[ -f "$data/page-g3.tif" ] || tiffcp -c g3:2d -r 32 "$data/page.tif" "$data/page-g3.tif"
"$build/bench/tiff_codec_bench" "$runs" "$data/photo-lzw.tif" "$data/photo-zip.tif" "$data/photo-jpeg.tif" \
  "$data/page-g4.tif" "$data/page-g3.tif"
