#!/usr/bin/env bash
# Builds the Windows plug-in (scripts/build-windows.sh) and proves it under Wine:
#   1. the module imports only Windows system DLLs and exports the VST 3 entry points and nothing else;
#   2. the Windows host check, run under Wine, loads the module, checks the registration data,
#      negotiates layouts, renders a fixed 5.1 test signal, once with the head still, once
#      turning as automation turns it, and once through a listener's own head-related set (a
#      SOFA file read by the Windows set reader and restored as a session names it), and saves
#      and restores the state; the Linux build renders the same, and the renders must agree
#      within float rounding; the set reader, like the module, needs only Windows' own DLLs;
#   3. the editor opens in a Wine window under Xvfb; its screenshot lands in
#      build-windows/screenshots/.
# Exits non-zero on any failure. Needs, besides build-windows.sh's packages: wine, wine64, xvfb,
# xauth.
#
#     scripts/windows-check.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-2}"
native="$root/build-windows-tools"
cross="$root/build-windows"
started=$SECONDS

# Both builds run FFTW 3.3.10 with the same SSE2 and AVX kernels, which its estimate-mode planner
# picks alike on one machine, so the renders normally agree to the bit. The two compilers and C
# libraries may still round some arithmetic differently; 1e-5 of the peak leaves room for that
# and is still far below any real fault (a wrong response, channel or gain shows up at 1e-2 and
# above).
tolerance=1e-5

wine="$(command -v wine64 || true)"
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
for program in "$wine" xvfb-run x86_64-w64-mingw32-objdump; do
    command -v "$program" > /dev/null || { echo "windows-check.sh: $program is missing (apt-get install wine wine64 xvfb xauth)" >&2; exit 2; }
done

fail() { echo "windows-check.sh: FAILED: $*" >&2; exit 1; }

"$root/scripts/build-windows.sh"

echo "== Linux reference build (build-windows-tools/)"
ninja -C "$native" -j "$jobs" Tarnwell_VST3 tarnwell_set_reader tarnwell_crosscheck

bundle="$cross/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3"
module="$bundle/Contents/x86_64-win/Tarnwell.vst3"

echo "== module: size, imports, exports"
size=$(stat -c %s "$module")
headers="$(x86_64-w64-mingw32-objdump -p "$module")"
reader="$(dirname "$module")/tarnwell-set-reader.exe"
[ -f "$reader" ] || fail "the set reader is not beside the module"
imports=$( (grep "DLL Name:" <<< "$headers"; x86_64-w64-mingw32-objdump -p "$reader" | grep "DLL Name:") | awk '{print $3}' | sort -fu | tr '\n' ' ')
echo "size: $size bytes"
echo "imports (module and set reader): $imports"

# Windows' own DLLs only: no MinGW runtime (libstdc++, libgcc, winpthread) nor zlib.
system_dlls=" advapi32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
              rpcrt4.dll shell32.dll shlwapi.dll user32.dll version.dll winmm.dll wininet.dll ws2_32.dll
              dxgi.dll d2d1.dll dwrite.dll d3d11.dll dwmapi.dll setupapi.dll crypt32.dll comctl32.dll
              imagehlp.dll dbghelp.dll wsock32.dll iphlpapi.dll netapi32.dll uuid.dll winhttp.dll "
system_dlls=" $(echo $system_dlls) "
for dll in $imports; do
    lower="${dll,,}"
    [[ "$system_dlls" == *" $lower "* || "$lower" == api-ms-win-* ]] || fail "the module imports $dll"
done

exports="$(awk '/\[Ordinal\/Name Pointer\] Table/,/^$/' <<< "$headers" | grep -E '^[[:space:]]+\[' | awk '{ print $NF }' | sort | tr '\n' ' ')"
[ "$exports" = "ExitDll GetPluginFactory InitDll " ] || fail "the module exports more or less than its entry points: $exports"
echo "exports: $exports"

echo "== Windows host check under Wine"
export WINEPREFIX="$cross/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
windows_out="$cross/check-windows"
linux_out="$cross/check-linux"
rm -rf "$windows_out" "$linux_out" "$cross/check-linux-data"
winpath() { local path="$1"; echo "Z:${path//\//\\}"; }
# A small synthetic head-related set, as a listener's own.
personal_set="$root/tests/fuzz/sofa-corpus/sphere-45deg.sofa"

xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    "$0" wineboot --init > /dev/null 2>&1
    "$0" "$1" "$2" "$3" --screenshot --set "$4"
    status=$?
    "$0" wineserver -k > /dev/null 2>&1 || true
    exit $status' \
    "$wine" "$(winpath "$cross/tools/tarnwell-crosscheck.exe")" "$(winpath "$bundle")" "$(winpath "$windows_out")" "$(winpath "$personal_set")" \
    || fail "the Windows host check"

echo "== Linux host check"
XDG_DATA_HOME="$cross/check-linux-data" xvfb-run -a "$native/tools/tarnwell-crosscheck" "$native/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3" "$linux_out" --set "$personal_set" \
    || fail "the Linux host check"

echo "== comparison"
diff -u "$linux_out/report.txt" "$windows_out/report.txt" || fail "Linux and Windows builds report differently"
echo "reports: identical"
cmp -s "$linux_out/state.bin" "$windows_out/state.bin" && echo "state: identical bytes" || echo "state: bytes differ (both restore)"
"$native/tools/tarnwell-crosscheck" --compare "$linux_out/render.f32" "$windows_out/render.f32" "$tolerance" \
    || fail "the Windows render differs from the Linux render by more than $tolerance of the peak"
"$native/tools/tarnwell-crosscheck" --compare "$linux_out/render-tracked.f32" "$windows_out/render-tracked.f32" "$tolerance" \
    || fail "with head tracking, the Windows render differs from the Linux render by more than $tolerance of the peak"
"$native/tools/tarnwell-crosscheck" --compare "$linux_out/render-personal.f32" "$windows_out/render-personal.f32" "$tolerance" \
    || fail "with a listener's own set, the Windows render differs from the Linux render by more than $tolerance of the peak"

mkdir -p "$cross/screenshots"
cp "$windows_out/editor.png" "$cross/screenshots/editor-wine.png"
echo "screenshot: $cross/screenshots/editor-wine.png"

echo "windows-check.sh: passed in $((SECONDS - started)) s"
