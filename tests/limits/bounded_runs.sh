#!/usr/bin/env bash
# Runs of zol-recover on small files that declare a great deal of picture,
# made at test time by scripts/make-memory-fixtures.py:
#   memory  thirteen 4000 x 4000 GIF frames (-f png, gif, bmp, tif) and ten
#           such Deflate TIFF pages sharing one strip (-f tif, png) succeed
#           under an address-space limit of 600 MiB and write every frame;
#           before frames went one at a time these runs needed 0.6 to 1.2 GB
#           and under the limit left bitmaps or some of the pages;
#   caps    a 1001-page TIFF gives 1000 pages, a 256-frame GIF 255 frames,
#           each with its log line;
#   refusals  a 9000 x 9000 GIF frame, a 9000 x 9000 RGB TIFF page and a
#           756-byte progressive JPEG declaring 20000 x 20000 are refused
#           before their buffers are allocated, with a log line giving the
#           size (before, the JPEG took 2.3 GB and 15 s).
#   tests/limits/bounded_runs.sh ZOL_RECOVER SOURCE_DIR memory|caps|refusals [sanitized]
set -uo pipefail
tool=$1 source=$2 part=$3 sanitized=${4:-}
skip=77
if [ "$part" = memory ] && [ -n "$sanitized" ]; then
  echo "skipped: the sanitizers reserve terabytes of address space, so an address-space limit says nothing"
  exit $skip
fi
if [ "$part" = memory ] && ! command -v prlimit >/dev/null; then
  echo "skipped: prlimit (util-linux) is not installed"
  exit $skip
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_fixture() { /usr/bin/python3 "$source/scripts/make-memory-fixtures.py" "$@" || exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME FORMAT INPUT EXPECTED_FILES [LIMIT [STATUS]]: one run into a
# fresh folder, expecting the exit status STATUS (default 0).
run() {
  local name=$1 format=$2 input=$3 expected=$4 limit=${5:-} status=${6:-0}
  local out=$work/out-$name
  rm -rf "$out" && mkdir -p "$out"
  local -a cmd=("$tool" -q --log "$work/$name.log" -o "$out" -f "$format" "$input")
  [ -n "$limit" ] && cmd=(prlimit --as="$limit" "${cmd[@]}")
  "${cmd[@]}" >"$work/$name.out" 2>&1
  local rc=$?
  [ $rc -eq "$status" ] || fail "$name: exit status $rc: $(tail -3 "$work/$name.out")"
  # Only files of the format asked for, and nothing else, count: a run
  # whose conversion failed leaves its bitmaps instead.
  local files others
  files=$(find "$out" -type f -name "*.$format" | wc -l)
  others=$(find "$out" -type f ! -name "*.$format" | wc -l)
  [ "$files" -eq "$expected" ] && [ "$others" -eq 0 ] ||
    fail "$name: $files .$format files and $others others written, $expected .$format expected"
}

# frames_in FILE: the frames (GIF) or pages (TIFF) a peer reads in FILE.
frames_in() {
  /usr/bin/python3 -c 'import sys
from PIL import Image
print(getattr(Image.open(sys.argv[1]), "n_frames", 1))' "$1"
}

if [ "$part" = memory ]; then
  limit=$((600 * 1024 * 1024))
  make_fixture gif 13 4000 "$work/frames.gif"
  make_fixture tiff 10 4000 "$work/pages.tif"
  run gif-png png "$work/frames.gif" 13 $limit
  run gif-bmp bmp "$work/frames.gif" 13 $limit
  run gif-gif gif "$work/frames.gif" 1 $limit
  run gif-tif tif "$work/frames.gif" 1 $limit
  run tif-tif tif "$work/pages.tif" 1 $limit
  run tif-png png "$work/pages.tif" 10 $limit
  for check in gif-gif:13 gif-tif:13 tif-tif:10; do
    name=${check%%:*} frames=${check##*:}
    written=$(find "$work/out-$name" -type f)
    [ "$(echo "$written" | wc -l)" = 1 ] && [ "$(frames_in "$written")" = "$frames" ] ||
      fail "$name: the output does not hold $frames frames"
  done
elif [ "$part" = caps ]; then
  make_fixture tiff-gray 1001 8 "$work/many.tif"
  make_fixture gif 256 8 "$work/many.gif"
  run tif-cap bmp "$work/many.tif" 1000
  grep -q "RecoverTIFF(): the file has 1001 pages; only the first 1000 are recovered" "$work/tif-cap.log" ||
    fail "tif-cap: no log line for the page cap"
  run gif-cap bmp "$work/many.gif" 255
  grep -q "GifScanner: the limit of 255 frames is reached" "$work/gif-cap.log" ||
    fail "gif-cap: no log line for the frame cap"
elif [ "$part" = refusals ]; then
  make_fixture gif 1 9000 "$work/huge.gif"
  make_fixture tiff 1 9000 "$work/huge.tif"
  /usr/bin/python3 - "$work/huge.jpg" <<'PY' || exit 1
import sys
from PIL import Image
im = Image.new('RGB', (64, 64), (10, 200, 30))
for x in range(64):
    im.putpixel((x, x), (255, 0, 0))
im.save(sys.argv[1], progressive=True, quality=90, subsampling=0)
d = bytearray(open(sys.argv[1], 'rb').read())
sof = d.find(b'\xff\xc2')
d[sof + 5:sof + 9] = (20000).to_bytes(2, 'big') * 2
open(sys.argv[1], 'wb').write(d)
PY
  # extension, who refuses, size, exit status (nothing written is no
  # recovery: status 1 for every format)
  for c in "gif|GifFrame::Decode()|9000x9000|1" "tif|CxImageTIF::Decode()|9000x9000|1" \
    "jpg|CxImageJPG::Decode()|20000x20000|1"; do
    IFS='|' read -r ext who size status <<<"$c"
    run "huge-$ext" bmp "$work/huge.$ext" 0 "" "$status"
    grep -qF "$who: a picture of $size pixels does not fit the memory budget of 512 MiB, refused" \
      "$work/huge-$ext.log" || fail "huge-$ext: no refusal in the log"
  done
fi
[ $failures -eq 0 ] || exit 1
echo "passed"
