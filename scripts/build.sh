#!/usr/bin/env bash
# Configures and builds the whole project (plug-in, tools, tests) into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"

build_dir="${TARNWELL_BUILD_DIR:-$root/build}"
jobs="${TARNWELL_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$jobs"
