#!/usr/bin/env bash
# Configures and builds the whole project (plug-in, tools, tests) into build/, or only the targets
# TARNWELL_BUILD_TARGETS names (space-separated). Arguments go to the configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"

build_dir="${TARNWELL_BUILD_DIR:-$root/build}"
jobs="${TARNWELL_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
# shellcheck disable=SC2086
cmake --build "$build_dir" --parallel "$jobs" ${TARNWELL_BUILD_TARGETS:+--target $TARNWELL_BUILD_TARGETS}
