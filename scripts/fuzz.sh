#!/usr/bin/env bash
# Builds the fuzzers with clang (every target instrumented for coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer): the stored-state restore, head trackers'
# OSC datagrams through a loopback socket, and the head-related set and room files users choose
# (sent to the set reader, which reads them with libmysofa or its WAV reader, as the plug-in sends
# them) and prepared sets and rooms as the data folder keeps them. Replays each seed corpus and fuzzes each for a bounded time:
# FUZZ_SECONDS (default 60) for the state, half that for the datagrams and the set files.
# Crashes land in build-asan/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${TARNWELL_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${TARNWELL_JOBS:-$(nproc)}"
seconds="${FUZZ_SECONDS:-60}"

"$root/scripts/setup-test.sh"

"$root/scripts/configure-asan.sh" "$dir"
cmake --build "$dir" --parallel "$jobs" --target tarnwell_state_fuzzer tarnwell_osc_fuzzer tarnwell_sofa_fuzzer tarnwell_set_reader

# The build shares the sanitizer runtime with the plug-in module (a shared library), so it is
# not the first library libFuzzer's program loads; that is as intended.
export ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1"
work="$dir/corpus"
oscWork="$dir/osc-corpus"
sofaWork="$dir/sofa-corpus"
mkdir -p "$work" "$oscWork" "$sofaWork" "$dir/findings"
cp -n "$root"/tests/fuzz/corpus/* "$work"/ 2>/dev/null || true
cp -n "$root"/tests/fuzz/osc-corpus/* "$oscWork"/ 2>/dev/null || true
# Small synthetic sets, and a measured one that Debian's libmysofa ships.
cp -n "$root"/tests/fuzz/sofa-corpus/* /usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa "$sofaWork"/ 2>/dev/null || true

cd "$dir"
./tests/tarnwell_state_fuzzer -runs=0 "$root/tests/fuzz/corpus"

# A long timeout: the sanitizers' allocator makes the XML parser slow on huge attributes.
./tests/tarnwell_state_fuzzer -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 "$work"

./tests/tarnwell_osc_fuzzer -runs=0 "$root/tests/fuzz/osc-corpus"
./tests/tarnwell_osc_fuzzer -max_total_time="$(( (seconds + 1) / 2 ))" -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/osc-" -print_final_stats=1 "$oscWork"

./tests/tarnwell_sofa_fuzzer -runs=0 "$root/tests/fuzz/sofa-corpus"
./tests/tarnwell_sofa_fuzzer -max_total_time="$(( (seconds + 1) / 2 ))" -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/sofa-" -print_final_stats=1 "$sofaWork"
