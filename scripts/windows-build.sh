#!/usr/bin/env bash
# Cross-compiles zol.dll (PE32, i386), zol-recover.exe and the Windows test
# programs with Debian's mingw-w64 into build-win32/, and checks the DLL:
# PE32 for Intel 80386, exactly the eleven exports, no DLL beyond those of
# Windows itself.
#
#   scripts/windows-build.sh [--install] [BUILD-DIR]
#
# --install first installs the Debian packages it needs (as root, or with
# sudo): g++-mingw-w64-i686, libz-mingw-w64-dev, googletest (its sources
# build for mingw), and for running the tests wine and wine32 (which needs
# the i386 architecture enabled).
set -euo pipefail
cd "$(dirname "$0")/.."

install=0
if [ "${1:-}" = "--install" ]; then
  install=1
  shift
fi
build=${1:-build-win32}

packages=(g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32 googletest)
if [ "$install" = 1 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)"

dll="$build/zol.dll"
objdump=i686-w64-mingw32-objdump

# PE32 for Intel 80386.
header=$($objdump -f "$dll")
grep -q "file format pei-i386" <<<"$header" || { echo "windows-build: $dll is not PE32 i386" >&2; exit 1; }

# Exactly the eleven names, undecorated.
expected="CheckCommandLineParams DllInitialize FileRecover GetDllVersion GetSupportedExtensions IsAvailableImage RecoveryReport SetBreakFlag SetLogPath SetOutputFormat UseExternStatusStrings"
exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '$1 == "[" && $2 ~ /^[0-9]+]$/ && NF == 3 {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$exports" != "$expected" ]; then
  echo "windows-build: $dll exports [$exports], expected [$expected]" >&2
  exit 1
fi

# Imports only from DLLs that Windows ships (no libgcc, libstdc++,
# libwinpthread or zlib DLL).
for module in "$dll" "$build/zol-recover.exe"; do
  imports=$($objdump -p "$module" | awk '/DLL Name:/ {print $3}' | sort -u)
  for name in $imports; do
    case "${name,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll) ;;
      *) echo "windows-build: $module imports $name" >&2; exit 1 ;;
    esac
  done
done

echo "windows-build: $dll is PE32 i386 with the eleven exports; imports: $($objdump -p "$dll" | awk '/DLL Name:/ {printf "%s ", $3}')"
