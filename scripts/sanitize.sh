#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer, and with ThreadSanitizer,
# and runs the suites that exercise the audio path and its threads under each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${TARNWELL_JOBS:-$(nproc)}"

"$root/scripts/setup.sh"

run_leg () {
    local name="$1" sanitize="$2" targets="$3" pattern="$4"
    local dir="$root/build-$name"

    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWELL_SANITIZE="$sanitize" > /dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" --parallel "$jobs" --target $targets
    (cd "$dir" && ctest --output-on-failure --timeout 900 -R "$pattern")
}

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_leg asan "address,undefined" \
    "tarnwell_core_tests tarnwell_dsp_tests tarnwell_parameters_tests tarnwell_layouts_tests tarnwell_metering_tests tarnwell_stress_tests" \
    "PluginProcessor|PluginState|SharedApplicationState|MainProcessor|Binaural|Gain|Graceful|MainChain|Apvts|SpeakerActivity|Speaker|Level|Concurrency"

run_leg tsan "thread" "tarnwell_stress_tests tarnwell_dsp_tests" "Concurrency|MainChain|Graceful"
