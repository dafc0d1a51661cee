#!/usr/bin/env bash
# Cross-compiles the plug-in for 64-bit Windows with MinGW-w64 into build-windows/:
#
#     scripts/build-windows.sh            -> build-windows/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3
#                                            (with tarnwell-set-reader.exe beside the module)
#                                            build-windows/tools/tarnwell-crosscheck.exe
#                                            build-windows/tools/tarnwell-renderer-benchmark.exe
#
# The impulse-response generator runs at build time, so it is built natively first, in
# build-windows-tools/ (which also holds the Linux plug-in and host that windows-check.sh
# compares against). FFTW is cross-compiled once from Debian's source package into
# build-windows/fftw-3.3.10 (scripts/build-fftw-windows.sh), and libmysofa, for the set reader,
# from the upstream release in ../shared/deps into build-windows/mysofa-1.3.1
# (scripts/build-mysofa-windows.sh). Needs the Debian packages
# g++-mingw-w64-x86-64-posix, mingw-w64-x86-64-dev, libz-mingw-w64-dev and libstb-dev, and the
# deb-src entry that scripts/setup-test.sh adds; JOBS sets the parallel jobs (default 2).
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

echo "== FFTW for Windows"
fftw="$cross/fftw-3.3.10"
JOBS="$jobs" "$root/scripts/build-fftw-windows.sh" "$fftw"

echo "== libmysofa for Windows"
mysofa="$cross/mysofa-1.3.1"
JOBS="$jobs" "$root/scripts/build-mysofa-windows.sh" "$mysofa"

echo "== Windows plug-in, set reader, host check and benchmark (build-windows/)"
if ! grep -qxF "TARNWELL_FFTW3F_ROOT:PATH=$fftw" "$cross/CMakeCache.txt" 2>/dev/null \
   || ! grep -qxF "TARNWELL_MYSOFA_ROOT:PATH=$mysofa" "$cross/CMakeCache.txt" 2>/dev/null || [ ! -f "$cross/build.ninja" ]; then
    cmake -S "$root" -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" \
        -DTARNWELL_HOST_IR_GENERATOR="$native/tarnwell_ir_generator" \
        -DTARNWELL_FFTW3F_ROOT:PATH="$fftw" -DTARNWELL_MYSOFA_ROOT:PATH="$mysofa" > /dev/null
fi
ninja -C "$cross" -j "$jobs" Tarnwell_VST3 tarnwell_set_reader tarnwell_crosscheck tarnwell_hostcheck tarnwell_renderer_benchmark

module="$cross/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3/Contents/x86_64-win/Tarnwell.vst3"
[ -f "$module" ] || { echo "build-windows.sh: $module was not built" >&2; exit 1; }
[ -f "$(dirname "$module")/tarnwell-set-reader.exe" ] || { echo "build-windows.sh: the set reader is not beside $module" >&2; exit 1; }
echo "Built $module ($(stat -c %s "$module") bytes)"
