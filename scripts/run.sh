#!/usr/bin/env bash
# Builds the plug-in and checks it the way a host sees it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

"$build_dir/tools/tarnwell-hostcheck" "$build_dir/Tarnwell_artefacts/Release/VST3/Tarnwell.vst3"
