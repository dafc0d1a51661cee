#!/usr/bin/env bash
# Opens the built plug-in bundle in a real window under a virtual X server, uses it with mouse
# clicks (xdotool), checks the effect on the plug-in's state and takes screenshots (ImageMagick)
# into <build>/screenshots. Needs the Debian packages xvfb, xauth, xdotool and imagemagick.
#
#     tools/screenshots/run.sh [build folder]      (default: $TARNWELL_BUILD_DIR or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(cd "${1:-${TARNWELL_BUILD_DIR:-$root/build}}" && pwd)"

host="$build_dir/tools/tarnwell-screenshot-host"
bundle="$build_dir/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3"
output="$build_dir/screenshots"

for program in xvfb-run xdotool import; do
    command -v "$program" > /dev/null || { echo "run.sh: $program is missing (apt-get install xvfb xauth xdotool imagemagick)" >&2; exit 2; }
done

for file in "$host" "$bundle"; do
    [ -e "$file" ] || { echo "run.sh: $file not built (ninja tarnwell_screenshot_host)" >&2; exit 2; }
done

mkdir -p "$output"
exec xvfb-run -a -s "-screen 0 1920x1200x24" "$host" "$bundle" "$output"
