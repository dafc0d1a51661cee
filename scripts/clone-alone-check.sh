#!/usr/bin/env bash
# Proves that a clone stands alone: clones the committed repository (HEAD) into a temporary folder
# with nothing beside it, builds only the impulse-response library there and compares its digest
# with the one the measured data in resources/measured must give. A clone that lost its data,
# fell back to the simulated room or computes different bytes fails here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The generator prints this digest; change it only together with a deliberate change of the
# library's bytes (the generator or the measured data).
expected_digest="d8e3120f18707878f2dca12a85dca18a97d07484cfd9756d63966e2971ecfec7"

"$root/scripts/setup.sh"

started=$SECONDS
work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-clone-alone.XXXXXX")"
trap 'rm -rf "$work"' EXIT

clone="$work/tarnwell"
git clone --quiet "$root" "$clone"
commit="$(git -C "$clone" rev-parse --short HEAD)"

if [ -e "$work/shared" ]; then
    echo "clone-alone check: $work/shared exists; the clone would not stand alone" >&2
    exit 1
fi

# One level below the clone, like build/, so that ccache finds what the other builds compiled.
build_dir="$clone/build-clone-alone"
cmake -S "$clone" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    echo "clone-alone check FAILED: a fresh clone of $commit does not configure" >&2
    exit 1
}

if ! grep -q "Impulse responses: measured data in $clone/resources/measured" "$work/configure.log"; then
    grep -A3 "Impulse responses" "$work/configure.log" >&2 || true
    echo "clone-alone check FAILED: the clone of $commit does not build from its own resources/measured" >&2
    exit 1
fi

cmake --build "$build_dir" --target tarnwell_impulse_responses --parallel "${TARNWELL_JOBS:-$(nproc)}" > "$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    echo "clone-alone check FAILED: the impulse-response library of a fresh clone of $commit does not build" >&2
    exit 1
}

digest_file="$build_dir/resources/impulse_responses/library-digest.txt"
actual_digest="$(cut -d ' ' -f 1 "$digest_file")"
elapsed=$((SECONDS - started))

if [ "$actual_digest" != "$expected_digest" ]; then
    grep -E "^(Calibration|Peak|Library digest)" "$work/build.log" >&2 || true
    cat >&2 <<EOF
clone-alone check FAILED: the impulse-response library built in a fresh clone of $commit
  (nothing beside it, data from its own resources/measured) has the digest
    $actual_digest
  but the measured data must give
    $expected_digest
EOF
    exit 1
fi

echo "clone-alone check passed (${elapsed} s): a fresh clone of $commit with nothing beside it built its"
echo "  impulse-response library from its own resources/measured; SHA-256 of the 414 WAV files"
echo "  $actual_digest equals the expected digest."
