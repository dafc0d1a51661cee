#!/usr/bin/env bash
# Builds the state-restore fuzzer with clang, replays the seed corpus and fuzzes for a bounded
# time: FUZZ_SECONDS (default 60). Crashes land in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-fuzz"
jobs="${TARNWELL_JOBS:-$(nproc)}"
seconds="${FUZZ_SECONDS:-60}"

"$root/scripts/setup.sh"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWELL_FUZZ=ON > /dev/null
cmake --build "$dir" --parallel "$jobs" --target tarnwell_state_fuzzer

export ASAN_OPTIONS="detect_leaks=0"
work="$dir/corpus"
mkdir -p "$work" "$dir/findings"
cp -n "$root"/tests/fuzz/corpus/* "$work"/ 2>/dev/null || true

cd "$dir"
./tests/tarnwell_state_fuzzer -runs=0 "$root/tests/fuzz/corpus"
./tests/tarnwell_state_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 "$work"
