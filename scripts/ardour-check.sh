#!/usr/bin/env bash
# Renders sessions of 2, 6, 12 and 24 channels through Ardour 7.3, the DAW Debian 12 ships, with
# the VST 3 plug-in and with the LV2 plug-in (headless: ardour7-lua creates each session,
# ardour7-export exports it right after loading it), and compares every export with
# tarnwell-render on the same input, layout, gain and speaker states, sample for sample; then
# exports each format's 24-channel session TARNWELL_ARDOUR_REPEATS times (10 by default), which
# must neither crash nor disagree. Exports that hang in Ardour's own export-start deadlock are
# killed and retried, and the output says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

"$root/scripts/setup-test.sh"
cmake --build "$build_dir" --parallel "${TARNWELL_JOBS:-$(nproc)}" --target tarnwell_ardour_check

started=$(date +%s)
"$build_dir/tests/tarnwell_ardour_check" < /dev/null
echo "Ardour check: $(( $(date +%s) - started )) s"
