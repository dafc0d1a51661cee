#!/usr/bin/env bash
# Builds everything and runs the test suite; then builds the impulse-response library in a fresh
# clone with nothing beside it, builds the Windows plug-in and checks it under Wine, runs the
# sanitizer builds of the audio-path suites, replays the stored-state fuzzer's corpus and fuzzes
# briefly (FUZZ_SECONDS, 60 by default). TARNWELL_QUICK=1 runs the suite alone.
# scripts/ardour-check.sh (sessions rendered through Ardour) is not run here yet: about one
# 24-channel export in a dozen still renders wrong from its first block.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

# Editor tests need a display.
# shellcheck source=display.sh
source "$root/scripts/display.sh"
(cd "$build_dir" && "${display[@]}" ctest --output-on-failure --parallel "${TARNWELL_JOBS:-$(nproc)}" --timeout 900)

if [ "${TARNWELL_QUICK:-0}" = "1" ]; then
    exit 0
fi

"$root/scripts/clone-alone-check.sh"
"$root/scripts/windows-check.sh"
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh"
