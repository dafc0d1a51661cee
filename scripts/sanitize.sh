#!/usr/bin/env bash
# Runs the suites that exercise the audio path, its threads and the hosted module under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang, the build the fuzzer uses too), and the
# stress, chain-switching and own-room session suites under ThreadSanitizer (a room is prepared
# on a loader thread and handed to the message thread, which rebuilds the chain).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${TARNWELL_JOBS:-$(nproc)}"

"$root/scripts/setup-test.sh"

# The editor is opened by some of these tests.
# shellcheck source=display.sh
source "$root/scripts/display.sh"

run_suites () {
    local dir="$1" targets="$2" pattern="$3"
    # shellcheck disable=SC2086
    cmake --build "$dir" --parallel "$jobs" --target $targets
    (cd "$dir" && "${display[@]}" ctest --output-on-failure --timeout 900 -R "$pattern")
}

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

asan_dir="${TARNWELL_ASAN_BUILD_DIR:-$root/build-asan}"
"$root/scripts/configure-asan.sh" "$asan_dir"
run_suites "$asan_dir" \
    "tarnwell_core_tests tarnwell_dsp_tests tarnwell_headphones_tests tarnwell_session_tests tarnwell_parameters_tests tarnwell_layouts_tests tarnwell_metering_tests tarnwell_stress_tests tarnwell_host_tests tarnwell_sets_tests tarnwell_set_reader Tarnwell_VST3" \
    "PluginProcessor|PluginState|SharedApplicationState|Binaural|RoomBalance|Spectral|Resampler|Gain|ChainSwitcher|MainChain|Headphone|Apvts|SpeakerActivity|Speaker|Level|Concurrency|RawVst3|Hosted|OwnRoom"

tsan_dir="$root/build-tsan"
cmake -S "$root" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWELL_SANITIZE=thread > /dev/null
run_suites "$tsan_dir" "tarnwell_stress_tests tarnwell_dsp_tests tarnwell_sets_tests tarnwell_set_reader" \
    "Concurrency|MainChain|ChainSwitcher|HeadphoneEqualiserHandOver|OwnRoomSession"
