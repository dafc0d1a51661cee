#!/usr/bin/env bash
# The main job: builds the plug-in and the two programs it runs (the tests are the test command's),
# shows what a host sees of the plug-in, and renders the speaker-identification demo to binaural
# stereo with the offline renderer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

TARNWELL_BUILD_TARGETS="Tarnwell_VST3 tarnwell_hostcheck tarnwell_render" "$root/scripts/build.sh"

"$build_dir/tools/tarnwell-hostcheck" "$build_dir/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3"

mkdir -p "$root/out"
cd "$root"
"$build_dir/tools/tarnwell-render" --force --demo "7.1.4ch (Tp 45°)" "$root/out/tarnwell-demo.wav"
echo
echo "The binaural demo is at $root/out/tarnwell-demo.wav"
