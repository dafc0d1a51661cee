#!/usr/bin/env bash
# Cross-compiles the plug-in for 64-bit Windows with MinGW-w64 into build-windows/:
#
#     scripts/build-windows.sh            -> build-windows/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3
#                                            build-windows/tools/tarnwell-crosscheck.exe
#
# The impulse-response generator runs at build time, so it is built natively first, in
# build-windows-tools/ (which also holds the Linux plug-in and host that windows-check.sh
# compares against). Needs the Debian packages g++-mingw-w64-x86-64-posix, mingw-w64-x86-64-dev,
# libz-mingw-w64-dev and libstb-dev; JOBS sets the parallel jobs (default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
native="$root/build-windows-tools"
cross="$root/build-windows"

for program in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres cmake ninja; do
    command -v "$program" > /dev/null || { echo "build-windows.sh: $program is missing (apt-get install g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev libstb-dev)" >&2; exit 2; }
done
[ -f /usr/include/stb/stb_image.h ] || { echo "build-windows.sh: stb_image.h is missing (apt-get install libstb-dev)" >&2; exit 2; }

echo "== native generator (build-windows-tools/)"
[ -f "$native/build.ninja" ] || cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C "$native" -j "$jobs" tarnwell_ir_generator

echo "== Windows plug-in and host check (build-windows/)"
[ -f "$cross/build.ninja" ] || cmake -S "$root" -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" \
    -DTARNWELL_HOST_IR_GENERATOR="$native/tarnwell_ir_generator" > /dev/null
ninja -C "$cross" -j "$jobs" Tarnwell_VST3 tarnwell_crosscheck tarnwell_hostcheck

module="$cross/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3/Contents/x86_64-win/Tarnwell.vst3"
[ -f "$module" ] || { echo "build-windows.sh: $module was not built" >&2; exit 1; }
echo "Built $module ($(stat -c %s "$module") bytes)"
