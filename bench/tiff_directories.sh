#!/usr/bin/env bash
# The cost of a TIFF's directories: files of N = 1000, 2000, 4000 and 8000
# 8 x 8 grey pages (scripts/make-memory-fixtures.py), every page decoded in
# turn by the TIFF parser; prints the median per file and the growth ratio
# against the file of half as many directories (2 linear, 4 quadratic).
#   bench/tiff_directories.sh [RUNS]        # default 3
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
# Only the engine's own code is timed: the program is linked with the
# Release build's static library (build/, as the README's build command
# makes it), no peer library needed.
build=build
data=$build/bench-data/directories
mkdir -p "$data" "$build/bench"
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target zol_core >/dev/null
# The libraries the engine was built with: LibRaw, and libdeflate when the
# build found it.
libs=(-lz "$(pkg-config --libs libraw_r)")
grep -q '^pkgcfg_lib_LIBDEFLATE_deflate:FILEPATH=/' "$build/CMakeCache.txt" && libs+=(-ldeflate)
# shellcheck disable=SC2068
c++ -O2 -std=c++20 -DZOL_BUILDING_ENGINE -Iinclude -Isrc bench/tiff_directories_bench.cpp "$build/libzol_core.a" \
  ${libs[@]} -o "$build/bench/tiff_directories_bench"
files=()
for n in 1000 2000 4000 8000; do
  f=$data/pages-$n.tif
  [ -f "$f" ] || /usr/bin/python3 scripts/make-memory-fixtures.py tiff-gray "$n" 8 "$f"
  files+=("$f")
done
"$build/bench/tiff_directories_bench" "$runs" "${files[@]}"
