#!/usr/bin/env bash
# The Windows build, tested under Wine: builds with scripts/windows-build.sh,
# then in a fresh WINEPREFIX (a temporary folder, WINEDEBUG=-all) runs the
# platform layer's test program, the 32-bit test program that loads zol.dll
# with LoadLibraryW, and
# zol-recover.exe on the bundled sample. With the ru_RU.UTF-8 locale present
# the test programs run a second time under the Cyrillic ANSI code page
# (1251), so that the log path outside ASCII is exercised too.
#
#   scripts/windows-check.sh [--install] [BUILD-DIR]
#
# Packages (--install installs them): g++-mingw-w64-i686,
# libz-mingw-w64-dev, wine, wine32 (dpkg --add-architecture i386); the
# engine tests also need googletest (sources in /usr/src/googletest).
set -euo pipefail
cd "$(dirname "$0")/.."

install=()
if [ "${1:-}" = "--install" ]; then
  install=(--install)
  shift
fi
build=${1:-build-win32}

bash scripts/windows-build.sh "${install[@]}" "$build"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/zol-wine.XXXXXX")
out=$(mktemp -d "${TMPDIR:-/tmp}/zol-win-out.XXXXXX")
cleanup() {
  # Waits for this prefix's wineserver to end before its folder goes.
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  rm -rf "$prefix" "$out"
}
trap cleanup EXIT

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win32
wineboot -i >/dev/null 2>&1 || true

echo "== zol_windows_platform_tests.exe"
wine "$build/zol_windows_platform_tests.exe"

# The engine's unit and behaviour tests (GoogleTest from
# /usr/src/googletest), when the build has them; the one code page test that needs a UTF-8 system
# code page is left out.
# The codecs' own messages on the standard error stream go to a file,
# shown when the tests fail.
engine_filter="-CodePage.RoundTripsEveryPlaneAndBytesThatAreNotUtf8"
engine_tests() {
  local messages="$out/engine-tests-stderr.txt"
  if ! "$@" wine "$build/zol_windows_engine_tests.exe" --gtest_brief=1 --gtest_filter="$engine_filter" 2>"$messages"; then
    tail -n 50 "$messages" >&2
    return 1
  fi
}
if [ -f "$build/zol_windows_engine_tests.exe" ]; then
  echo "== zol_windows_engine_tests.exe"
  engine_tests env
fi

echo "== zol_windows_tests.exe (ANSI code page of the current locale)"
wine "$build/zol_windows_tests.exe"

if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  ru=(env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8)
  echo "== zol_windows_platform_tests.exe (ru_RU.UTF-8: ANSI code page 1251)"
  "${ru[@]}" wine "$build/zol_windows_platform_tests.exe"
  if [ -f "$build/zol_windows_engine_tests.exe" ]; then
    echo "== zol_windows_engine_tests.exe (ru_RU.UTF-8)"
    engine_tests "${ru[@]}"
  fi
  echo "== zol_windows_tests.exe (ru_RU.UTF-8: a Cyrillic log name)"
  "${ru[@]}" wine "$build/zol_windows_tests.exe"
else
  echo "== (no ru_RU.UTF-8 locale: the Cyrillic log name is not tried; localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 adds it)"
fi

echo "== zol-recover.exe on samples/damaged.jpg"
wine "$build/zol-recover.exe" -q -o "$(winepath -w "$out")" -f png samples/damaged.jpg
shopt -s nullglob
recovered=("$out"/Recovered*damaged.png)
if [ "${#recovered[@]}" -ne 1 ] || [ "$(head -c 4 "${recovered[0]}" | od -An -tx1 | tr -d ' ')" != "89504e47" ]; then
  echo "windows-check: zol-recover.exe wrote no PNG for samples/damaged.jpg" >&2
  exit 1
fi
echo "== zol-recover.exe with names outside ASCII"
mkdir -p "$out/выход-出力"
cp samples/damaged.jpg "$out/снимок-写真.jpg"
wine "$build/zol-recover.exe" -q -o "$(winepath -w "$out/выход-出力")" "$(winepath -w "$out/снимок-写真.jpg")"
recovered=("$out/выход-出力"/Recovered*снимок-写真.jpg)
if [ "${#recovered[@]}" -ne 1 ]; then
  echo "windows-check: zol-recover.exe wrote nothing for a Cyrillic and Japanese input name" >&2
  exit 1
fi
# A batch: a directory walked with -r over fixtures of five formats, named
# so that their order is known, and a link back up that the walk must
# enter only once. Each run is compared with the one before: same per-file
# lines (result and input), one line per file, in input order.
echo "== zol-recover.exe -r, -j 3, --html, --json over a directory"
tool="$PWD/$build/zol-recover.exe"
batch="$out/batch"
mkdir -p "$batch/sub"
cp tests/data/gif/magick-16-37x29.gif "$batch/1-palette.gif"
cp tests/data/jpeg/enc-17x9-q100.jpg "$batch/2-colour.jpg"
cp tests/data/png/pngsuite/basn0g04.png "$batch/3-grey.png"
cp tests/data/tiff/palette8-lzw.tif "$batch/sub/4-palette.tif"
cp samples/damaged.jpg "$batch/sub/5-damaged.jpg"
ln -s .. "$batch/sub/up"
expected_inputs=$'batch\\1-palette.gif\nbatch\\2-colour.jpg\nbatch\\3-grey.png\nbatch\\sub\\4-palette.tif\nbatch\\sub\\5-damaged.jpg'
fail() {
  echo "windows-check: zol-recover.exe $*" >&2
  exit 1
}
# "0 batch\x.gif -> out\Recovered ... x.png" to "0 batch\x.gif".
results() { tr -d '\r' <"$1" | sed 's/ -> .*//; s/: .*//'; }
# The pictures written into a folder, and no work folder left behind.
check_folder() {
  local folder="$1" count="$2" found
  found=$(find "$folder" -mindepth 1 -maxdepth 1 -type f -name 'Recovered *.png' | wc -l)
  [ "$found" -eq "$count" ] || fail "wrote $found pictures into $folder, expected $count"
  [ -z "$(find "$folder" -mindepth 1 -maxdepth 1 -name '.zol-recover-*')" ] || fail "left a work folder in $folder"
}
(
  cd "$out"
  mkdir j1 j3 page-out json-out
  wine "$tool" -r -f png -o j1 batch >j1.txt 2>j1-stderr.txt || fail "-r failed: $(cat j1-stderr.txt)"
  wine "$tool" -r -j 3 -f png -o j3 batch >j3.txt 2>j3-stderr.txt || fail "-r -j 3 failed: $(cat j3-stderr.txt)"
  wine "$tool" -q -r -j 3 -f png -o page-out --html page.html batch || fail "--html failed"
  wine "$tool" -q -r -j 3 -f png -o json-out --json batch >doc.json || fail "--json failed"
) || exit 1
[ "$(results "$out/j1.txt" | sed 's/^0 //')" = "$expected_inputs" ] ||
  fail "-r gave other lines than one recovered file each, in sorted order: $(cat "$out/j1.txt")"
[ "$(results "$out/j3.txt")" = "$(results "$out/j1.txt")" ] ||
  fail "-j 3 gave other lines than -j 1: $(cat "$out/j3.txt")"
grep -q '^Summary: 5 files' "$out/j3-stderr.txt" || fail "-j 3 printed no summary of 5 files"
for folder in j1 j3 page-out json-out; do check_folder "$out/$folder" 5; done
# The page names every picture and links it relative to itself, with '/'.
[ -f "$out/page.html" ] || fail "wrote no --html page"
while IFS= read -r picture; do
  name=$(basename "$picture")
  grep -qF "<figcaption>$name</figcaption>" "$out/page.html" || fail "--html page does not name $name"
done < <(find "$out/page-out" -maxdepth 1 -type f -name 'Recovered *.png')
grep -q '<img src="page-out/Recovered%20' "$out/page.html" || fail "--html page links no picture as page-out/..."
if grep -q '%5C' "$out/page.html"; then fail "--html page has a backslash in a link"; fi
# The document: valid JSON, one entry per file in input order, each recovered.
/usr/bin/python3 - "$out/doc.json" "$expected_inputs" <<'PY' || fail "--json document is wrong"
import json, sys
entries = json.load(open(sys.argv[1], encoding="utf-8"))
assert [e["input"] for e in entries] == sys.argv[2].split("\n"), [e["input"] for e in entries]
assert all(e["result"] == 0 and len(e["written"]) == 1 for e in entries), entries
PY

# Inputs of one name from four folders: every one gets a picture of its
# own. The engine names a picture by the second it was made in; four tiny
# files take well under two seconds, so two of them share a second and the
# later one must get "(2)".
echo "== zol-recover.exe with inputs of the same name (-j 1 and -j 3)"
for jobs in 1 3; do
  same="$out/same-$jobs"
  mkdir -p "$same/out"
  inputs=()
  for folder in a b c d; do
    mkdir -p "$same/$folder"
    cp tests/data/jpeg/enc-17x9-q100.jpg "$same/$folder/pic.jpg"
    inputs+=("$(winepath -w "$same/$folder/pic.jpg")")
  done
  wine "$tool" -q -j "$jobs" -f png -o "$(winepath -w "$same/out")" "${inputs[@]}" || fail "-j $jobs on same names failed"
  check_folder "$same/out" 4
  [ -n "$(find "$same/out" -maxdepth 1 -name 'Recovered * pic(2).png')" ] || fail "-j $jobs gave no pic(2).png"
done
# A user's files under Windows too: two runs at once with inputs of one
# name keep both pictures, a third and fourth run within the second get
# fresh names, and --log or --html naming a picture (or an input) is
# refused with exit 2, the picture left as it was.
echo "== zol-recover.exe: runs at once, repeated runs, --log and --html that would damage a picture"
safety="$out/safety"
mkdir -p "$safety/A" "$safety/B" "$safety/out"
cp tests/data/jpeg/enc-17x9-q100.jpg "$safety/A/pic.jpg"
cp tests/data/jpeg/enc-17x9-q100.jpg "$safety/B/pic.jpg"
safe_out=$(winepath -w "$safety/out")
wine "$tool" -q -f png -o "$safe_out" "$(winepath -w "$safety/A/pic.jpg")" &
first=$!
wine "$tool" -q -f png -o "$safe_out" "$(winepath -w "$safety/B/pic.jpg")" || fail "the second of two runs at once failed"
wait "$first" || fail "the first of two runs at once failed"
for n in 1 2; do
  wine "$tool" -q -f png -o "$safe_out" "$(winepath -w "$safety/A/pic.jpg")" || fail "repeated run $n failed"
done
check_folder "$safety/out" 4
before=$(md5sum <"$safety/A/pic.jpg")
cp "$safety/A/pic.jpg" "$safety/other.jpg"
for option in --log --html; do
  for target in "$safety/A/pic.jpg" "$safety/other.jpg"; do
    status=0
    wine "$tool" -q -o "$safe_out" "$option" "$(winepath -w "$target")" "$(winepath -w "$safety/A/pic.jpg")" \
      2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "$option $(basename "$target") gave exit $status, expected 2"
    [ "$(md5sum <"$target")" = "$before" ] || fail "$option damaged $(basename "$target")"
  done
done
check_folder "$safety/out" 4
# Ctrl-C and a worker that dies, on pictures big enough that a batch of six
# takes seconds (made with Pillow, when it is there). The tool is started in
# a session of its own, so its workers can be told from any other process.
# Ctrl-C goes to the tool alone, once a first file is done: the tool passes
# it on to the workers, whose files in hand end cancelled, the files still
# waiting are not started, and the exit status is 130. A worker killed in
# the middle of its first file fails that file alone.
if /usr/bin/python3 -c 'import PIL' 2>/dev/null && command -v setsid >/dev/null && command -v ps >/dev/null; then
  echo "== zol-recover.exe -j 2: Ctrl-C, and a worker that dies"
  large="$out/large"
  mkdir -p "$large/in"
  /usr/bin/python3 - "$large/in" <<'PY'
import sys
from PIL import Image
picture = Image.linear_gradient("L").resize((8000, 6000)).convert("RGB")
for n in range(1, 7):
    picture.save(f"{sys.argv[1]}/large-{n}.jpg", quality=90)
PY
  # Waits until the file holds a line matching the pattern (at most two minutes).
  wait_for() {
    local pattern="$1" file="$2" tries=0
    until grep -q "$pattern" "$file" 2>/dev/null; do
      tries=$((tries + 1))
      [ "$tries" -le 2400 ] || fail "never printed '$pattern' into $file"
      sleep 0.05
    done
  }
  (
    cd "$large"
    mkdir interrupted killed
    : >interrupted.txt
    setsid wine "$tool" -j 2 -f bmp -o interrupted in >interrupted.txt 2>interrupted-stderr.txt &
    pid=$!
    wait_for '^0 ' interrupted.txt
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 130 ] || fail "exited with $status after Ctrl-C, not 130: $(cat interrupted-stderr.txt)"
    grep -q 'not started' interrupted-stderr.txt || fail "started every file after Ctrl-C: $(cat interrupted-stderr.txt)"
    # The workers never saw the Ctrl-C themselves: the tool passed it on.
    grep -q '^-1000 .*cancelled' interrupted.txt || fail "no worker stopped its file on Ctrl-C: $(cat interrupted.txt)"

    : >killed-stderr.txt
    setsid wine "$tool" -j 2 -f bmp -o killed in >killed.txt 2>killed-stderr.txt &
    pid=$!
    wait_for 'Pass 2' killed-stderr.txt
    worker=$(ps -eo pid=,pgid=,args= | awk -v group="$pid" '$2 == group && /--batch-worker/ {print $1; exit}')
    [ -n "$worker" ] || fail "-j 2 shows no worker process"
    kill -KILL "$worker"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 1 ] || fail "exited with $status after a worker died, not 1: $(cat killed-stderr.txt)"
    [ "$(grep -c '^-2 .*worker process' killed.txt)" -eq 1 ] || fail "did not fail one file for the dead worker: $(cat killed.txt)"
    [ "$(grep -c '^0 ' killed.txt)" -eq 5 ] || fail "did not recover the other five files: $(cat killed.txt)"
  ) || exit 1
else
  echo "== (no Pillow, setsid or ps: Ctrl-C and a dead worker are not tried)"
fi
echo "windows-check: passed"
