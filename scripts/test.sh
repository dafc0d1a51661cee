#!/usr/bin/env bash
# Builds everything and runs the test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

# Editor tests need a display; use a virtual one when there is none.
run=()
if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1920x1200x24")
fi

cd "$build_dir"
"${run[@]}" ctest --output-on-failure --parallel "${TARNWELL_JOBS:-$(nproc)}" --timeout 900
