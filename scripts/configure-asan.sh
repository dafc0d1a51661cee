#!/usr/bin/env bash
# Configures the clang build with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage instrumentation, shared by the sanitizer tests (scripts/sanitize.sh) and the fuzzer
# (scripts/fuzz.sh), so that one build serves both.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARNWELL_SANITIZE=address,undefined -DTARNWELL_FUZZ=ON > /dev/null
