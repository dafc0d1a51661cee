#!/usr/bin/env bash
# Cross-compiles FFTW 3 for 64-bit Windows with MinGW-w64, from Debian's own source package, as
# static libraries with their SSE2 and AVX kernels: in single precision for the plug-in, and in
# double precision for the set reader's spectral tools:
#
#     scripts/build-fftw-windows.sh [prefix]    -> prefix/lib/libfftw3f.a, prefix/lib/libfftw3.a,
#                                                  prefix/include/fftw3.h
#
# The prefix defaults to build-windows/fftw-3.3.10; scripts/build-windows.sh calls this and hands
# the prefix to CMake (TARNWELL_FFTW3F_ROOT). A prefix that already holds a library built with the
# same options is kept as it is. Debian has no MinGW build of FFTW, so `apt-get source fftw3`
# fetches the source; scripts/setup-test.sh adds the deb-src entry that needs. JOBS sets the parallel
# jobs (default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
version=3.3.10
prefix="$(realpath -m "${1:-$root/build-windows/fftw-$version}")"
host=x86_64-w64-mingw32
cc=$host-gcc-posix

# Windows' C runtime has no aligned allocator that configure recognises, so FFTW's own one
# (over-allocate and align by hand) serves fftwf_malloc: 32-byte alignment with AVX enabled.
# CFLAGS are FFTW's defaults for gcc without -mtune=native, which would tune the library for
# whichever machine happened to build it.
options=(--host=$host --enable-sse2 --enable-avx --with-our-malloc
         --disable-shared --enable-static --disable-fortran --disable-doc --disable-threads)
cflags="-O3 -fomit-frame-pointer -fstrict-aliasing -fno-schedule-insns"
stamp="$prefix/tarnwell-build.txt"
recipe="fftw $version, single and double precision; $cc $($cc -dumpfullversion); ${options[*]}; CFLAGS=$cflags"

if [ -f "$prefix/lib/libfftw3f.a" ] && [ -f "$prefix/lib/libfftw3.a" ] && [ -f "$prefix/include/fftw3.h" ] \
   && [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ]; then
    echo "FFTW $version for Windows: $prefix (already built)"
    exit 0
fi

for program in "$cc" make apt-get dpkg-source; do
    command -v "$program" > /dev/null || { echo "build-fftw-windows.sh: $program is missing (scripts/setup-test.sh installs it)" >&2; exit 2; }
done

started=$SECONDS
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
log="$work/build.log"
echo "== FFTW $version for Windows (log: $log)"

# apt-get source drops its files into the current folder; the _apt sandbox cannot write there
# when run as root, which apt only warns about.
if ! (cd "$work" && apt-get source --only-source -qq fftw3 >> "$log" 2>&1); then
    tail -5 "$log" >&2
    echo "build-fftw-windows.sh: apt-get source fftw3 failed (scripts/setup-test.sh adds the deb-src entry it needs)" >&2
    exit 1
fi
source_dir="$work/fftw3-$version"
[ -f "$source_dir/configure" ] || { echo "build-fftw-windows.sh: Debian's fftw3 source is not version $version: $(ls "$work")" >&2; exit 1; }

# With ccache, a second build (another clone, a wiped build folder) compiles nothing; paths are
# hashed relative to the work folder, so the clone's location does not matter.
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="$work"
    cc="ccache $cc"
fi

for precision in float double; do
    extra=()
    [ "$precision" = float ] && extra=(--enable-float)
    mkdir -p "$work/build-$precision"
    cd "$work/build-$precision"
    echo "configure ${options[*]} ${extra[*]}"
    ../fftw3-$version/configure "${options[@]}" "${extra[@]}" --prefix="$prefix" CC="$cc" CFLAGS="$cflags" >> "$log" 2>&1 \
        || { tail -20 "$log" >&2; echo "build-fftw-windows.sh: configure failed ($precision)" >&2; exit 1; }
    grep -q '^#define WITH_OUR_MALLOC 1' config.h && grep -q '^#define HAVE_AVX 1' config.h && grep -q '^#define HAVE_SSE2 1' config.h \
        || { echo "build-fftw-windows.sh: configure dropped the aligned allocator, AVX or SSE2 (see config.h, $precision)" >&2; exit 1; }
    echo "make -j $jobs ($precision)"
    make -j "$jobs" >> "$log" 2>&1 || { tail -20 "$log" >&2; echo "build-fftw-windows.sh: make failed ($precision)" >&2; exit 1; }
    make install >> "$log" 2>&1 || { tail -20 "$log" >&2; echo "build-fftw-windows.sh: make install failed ($precision)" >&2; exit 1; }
done

cd "$work/build-float"
# FFTW's own test program, kept for checking the library under Wine:
#     wine64 prefix/bin/fftwf-bench.exe --verify rof1024
cp tests/bench.exe "$prefix/bin/fftwf-bench.exe"
cp "$log" "$prefix/build.log"
echo "$recipe" > "$stamp"
cd "$root"
rm -rf "$work"
echo "FFTW $version for Windows: $prefix ($((SECONDS - started)) s)"
