#!/usr/bin/env bash
# Runs every timing benchmark under bench/ and prints one table: the work,
# the peer it is timed against, the ratio (engine / peer, below 1 is
# faster; for batch.sh the time of -j N over N runs at -j 1, so 1/N of the
# speed-up; for tiff_directories.sh the growth from half as many
# directories) and the engine's peak memory where it runs in a process of
# its own.
#
#   bench/run-all.sh [--quick]
#
# --quick: one run of each and a batch of 60 files at -j 1 and -j 2, to
# check that everything works (the figures then mean little). Needs the
# Release build of the README (build/zol-recover); a benchmark whose tools
# or peer libraries are missing is skipped with the Debian package to
# install. Each benchmark's own output is kept in build/bench-data/run-all/.
# BUILD_JOBS limits the parallel builds of the benchmark programs.
# recovery_quality.py, which is no timing, is not run.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bench/run-all.sh [--quick]" >&2; exit 2 ;;
esac

[ -x build/zol-recover ] || { echo "build build/zol-recover first (the README's build command)" >&2; exit 2; }
logs=build/bench-data/run-all
mkdir -p "$logs"

# missing NEEDS...: the first Debian package a benchmark lacks, if any;
# each need is "command:package" or "header:package".
missing() {
  local need what package
  for need in "$@"; do
    what=${need%%:*} package=${need#*:}
    case "$what" in
      */*.h) [ -f "$what" ] || { echo "$package"; return; } ;;
      python-pil) /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "$package"; return; } ;;
      *) command -v "$what" >/dev/null || { echo "$package"; return; } ;;
    esac
  done
}

runs() { if [ "$quick" = 1 ]; then echo "$1"; else echo "$2"; fi; }

# Each benchmark: name, arguments, needs.
benches=(
  "jpeg_to_bmp.sh|$(runs 1 9)|djpeg:libjpeg-turbo-progs cjpeg:libjpeg-turbo-progs python-pil:python3-pil"
  "jpeg_encode.sh|$(runs 1 7)|cjpeg:libjpeg-turbo-progs python-pil:python3-pil"
  "jpeg_codec.sh|$(runs 1 5)|/usr/include/jpeglib.h:libjpeg62-turbo-dev cjpeg:libjpeg-turbo-progs python-pil:python3-pil"
  "png_codec.sh|$(runs 1 5)|/usr/include/png.h:libpng-dev"
  "tiff_codec.sh|$(runs 1 5)|/usr/include/x86_64-linux-gnu/tiffio.h:libtiff-dev tiffcp:libtiff-tools python-pil:python3-pil"
  "tiff_to_bmp.sh|$(runs 1 9)|tiffcp:libtiff-tools tiff2rgba:libtiff-tools python-pil:python3-pil"
  "bmp_recovery.sh|$(runs 1 7)|python-pil:python3-pil"
  "output_converters.sh|$(runs 1 5)|convert:imagemagick python-pil:python3-pil"
  "tiff_directories.sh|$(runs 1 3)|python-pil:python3-pil"
  "batch.sh|$(runs '60 1' '600 5')|python-pil:python3-pil"
)
# libtiff-dev puts tiffio.h under the multiarch folder on Debian 12.
[ -f /usr/include/tiffio.h ] && benches[4]=${benches[4]/\/usr\/include\/x86_64-linux-gnu\/tiffio.h//usr/include/tiffio.h}

rows=()
started=$(date +%s)
for entry in "${benches[@]}"; do
  IFS='|' read -r script arguments needs <<<"$entry"
  # shellcheck disable=SC2086
  package=$(missing $needs)
  if [ -n "$package" ]; then
    rows+=("$script|skipped: needs $package|||")
    continue
  fi
  echo "== bench/$script $arguments" >&2
  log=$logs/${script%.sh}.txt
  # shellcheck disable=SC2086
  if [ "$script" = batch.sh ] && [ "$quick" = 1 ]; then
    BATCH_JOBS="1 2" bench/$script $arguments >"$log" 2>&1
  else
    bench/$script $arguments >"$log" 2>&1
  fi
  status=$?
  results=$(grep '^result|' "$log" | cut -d'|' -f2-)
  if [ "$status" -ne 0 ] || [ -z "$results" ]; then
    rows+=("$script|failed (exit $status): see $log|||")
    continue
  fi
  while IFS= read -r line; do rows+=("$script|$line"); done <<<"$results"
done

printf '%s, %s processors, %s GiB; load average %s; %s; %d s\n\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "$(nproc)" "$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$([ "$quick" = 1 ] && echo 'quick: one run each' || echo 'medians')" \
  "$(($(date +%s) - started))"
echo "| benchmark | work | peer | ratio | peak MiB |"
echo "|---|---|---|---|---|"
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r script work peer ratio peak <<<"$row"
  case "$work" in failed*) failed=1 ;; esac
  echo "| $script | $work | $peer | $ratio | $peak |"
done
exit "$failed"
