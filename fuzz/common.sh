# Shared by run-all.sh and campaign.sh (sourced from the tree's top).

build=build-fuzz
crashes=fuzz/crashes

# The fuzz configuration into build-fuzz/: clang, the sanitizers, every
# fuzz/*_fuzzer.cpp. JOBS builds at once (default 6).
# Scripts started together build one at a time: the later ones wait, then
# find the tree up to date.
build_fuzzers() {
  mkdir -p "$build"
  (
    flock 9
    CC=clang CXX=clang++ cmake -S . -B "$build" -DZOL_FUZZ=ON -DZOL_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    if ! cmake --build "$build" -j"${JOBS:-6}" --target fuzzers >"$build/build.log" 2>&1; then
      cat "$build/build.log" >&2
      exit 1
    fi
  ) 9>"$build/.build.lock" || exit 1
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The limits every run shares: a unit may take 25 s (only a real hang goes
# over it, even under the sanitizers on a slow machine), 2048 MB resident,
# 1024 MB in one allocation, inputs up to 64 KiB.
limits=(-timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024)
max_len=65536

# The first stack frames in this tree's code (its headers may show through a
# layer's view, build-fuzz/layers/; else the first of all) and the
# inputs libFuzzer wrote, from the log $1, indented.
show_failure() {
  local log=$1 frames
  frames=$(grep -E '^ *#[0-9]+ 0x' "$log" | grep -F -e "$PWD/src/" -e "$PWD/fuzz/" -e "/layers/" | head -n 8 || true)
  [ -n "$frames" ] || frames=$(grep -E '^ *#[0-9]+ 0x' "$log" | head -n 8 || true)
  [ -z "$frames" ] || sed 's/^ */    /' <<<"$frames"
  sed -n 's/.*Test unit written to \(.*\)/    input: \1/p' "$log" | sort -u
}

# The first line that says what went wrong, from the log $1.
first_error() {
  grep -m1 -E 'ERROR: |SUMMARY: |runtime error|Timeout|out-of-memory' "$1" || echo 'see log'
}
