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
engine_filter="-CodePage.RoundTripsEveryPlaneAndReplacesWhatCannotBeHeld"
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
echo "windows-check: passed"
