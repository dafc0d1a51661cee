#!/usr/bin/env bash
# Builds everything and runs the test suite; then runs the public conformance checkers on the
# bundle (scripts/validators-check.sh), renders sessions through Ardour and compares them with
# the offline renderer (scripts/ardour-check.sh; TARNWELL_ARDOUR_REPEATS exports of the widest
# session, 4 here), builds the impulse-response library in a fresh clone with nothing beside it,
# builds the Windows plug-in and checks it under Wine, runs the sanitizer builds of the
# audio-path suites, replays the stored-state fuzzer's corpus and fuzzes briefly (FUZZ_SECONDS,
# 60 by default). TARNWELL_QUICK=1 runs the suite alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARNWELL_BUILD_DIR:-$root/build}"

# The packages the tests need besides those of building and running; the checks after the suite
# need many more, installed only when they run.
if [ "${TARNWELL_QUICK:-0}" = "1" ]; then
    "$root/scripts/setup-test.sh" --suite-only
else
    "$root/scripts/setup-test.sh"
fi

"$root/scripts/build.sh"

# Editor tests need a display.
# shellcheck source=display.sh
source "$root/scripts/display.sh"
(cd "$build_dir" && "${display[@]}" ctest --output-on-failure --parallel "${TARNWELL_JOBS:-$(nproc)}" --timeout 900)

if [ "${TARNWELL_QUICK:-0}" = "1" ]; then
    exit 0
fi

TARNWELL_BUILD_DIR="$build_dir" "$root/scripts/validators-check.sh"
TARNWELL_ARDOUR_REPEATS="${TARNWELL_ARDOUR_REPEATS:-4}" "$root/scripts/ardour-check.sh"
"$root/scripts/clone-alone-check.sh"
"$root/scripts/windows-check.sh"
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh"
