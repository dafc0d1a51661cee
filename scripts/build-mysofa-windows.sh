#!/usr/bin/env bash
# Cross-compiles libmysofa for 64-bit Windows with MinGW-w64, as a static library, from the
# upstream release that ../shared/deps holds (Debian's mirror here serves no source package of
# it); zlib comes from Debian's libz-mingw-w64-dev:
#
#     scripts/build-mysofa-windows.sh [prefix]   -> prefix/lib/libmysofa.a, prefix/include/mysofa.h
#
# The prefix defaults to build-windows/mysofa-1.3.1; scripts/build-windows.sh calls this and hands
# the prefix to CMake (TARNWELL_MYSOFA_ROOT), which links it into the set reader only. The tarball
# is checked against its published SHA-256 and read in place; nothing of it is copied into the
# repository. A prefix that already holds a library built the same way is kept as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
version=1.3.1
tarball="$root/../shared/deps/libmysofa-$version.tar.gz"
checksum=2716ae35376922e3ed931520cf3997ff7ba17a0453c5a90c6ecb9f85448d84fa
prefix="$(realpath -m "${1:-$root/build-windows/mysofa-$version}")"
host=x86_64-w64-mingw32
stamp="$prefix/tarnwell-build.txt"
recipe="libmysofa $version ($checksum); $host-gcc-posix $($host-gcc-posix -dumpfullversion); static, Release"

if [ -f "$prefix/lib/libmysofa.a" ] && [ -f "$prefix/include/mysofa.h" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ]; then
    echo "libmysofa $version for Windows: $prefix (already built)"
    exit 0
fi

[ -f "$tarball" ] || { echo "build-mysofa-windows.sh: $tarball is missing" >&2; exit 2; }
[ "$(sha256sum "$tarball" | cut -d' ' -f1)" = "$checksum" ] \
    || { echo "build-mysofa-windows.sh: $tarball is not the libmysofa $version release it should be (SHA-256 differs)" >&2; exit 1; }
[ -f /usr/$host/include/zlib.h ] || { echo "build-mysofa-windows.sh: zlib for MinGW is missing (apt-get install libz-mingw-w64-dev)" >&2; exit 2; }

started=$SECONDS
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
log="$work/build.log"
echo "== libmysofa $version for Windows (log: $log)"
tar -xzf "$tarball" -C "$work"
source_dir="$work/libmysofa-$version"

# The release's own CMake project, for the static library alone; its tests and sample sets are
# not in the tarball.
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix \
    -DCMAKE_FIND_ROOT_PATH=/usr/$host -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DBUILD_TESTS=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON >> "$log" 2>&1 \
    || { tail -20 "$log" >&2; echo "build-mysofa-windows.sh: configure failed" >&2; exit 1; }
ninja -C "$work/build" -j "$jobs" mysofa-static >> "$log" 2>&1 \
    || { tail -20 "$log" >&2; echo "build-mysofa-windows.sh: build failed" >&2; exit 1; }

mkdir -p "$prefix/lib" "$prefix/include" "$prefix/share/doc/libmysofa"
cp "$work/build/src/libmysofa.a" "$prefix/lib/"
cp "$source_dir/src/hrtf/mysofa.h" "$source_dir/src/hrtf/mysofa_export.h" "$prefix/include/"
cp "$source_dir/LICENSE" "$prefix/share/doc/libmysofa/"
cp "$log" "$prefix/build.log"
echo "$recipe" > "$stamp"
rm -rf "$work"
echo "libmysofa $version for Windows: $prefix ($((SECONDS - started)) s)"
