#!/usr/bin/env bash
# Installs the Debian packages that building the project and running it (scripts/run.sh) need.
# What only the test command uses (Ardour, Wine, MinGW-w64, clang, Xvfb, ...) is installed by
# scripts/setup-test.sh. Idempotent.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
    build-essential cmake ninja-build ccache pkg-config git patch
    juce-modules-source
    libgtest-dev googletest
    libmysofa-dev libmysofa1 zlib1g-dev
    libfftw3-dev
    fonts-roboto-unhinted
    libflac-dev
    libsndfile1-dev libebur128-dev
    # the standalone application's JACK support (the framework loads libjack at run time), and
    # lilv, which the LV2 tests host the plug-in with
    libjack-jackd2-dev liblilv-dev
)

"$root/scripts/install-packages.sh" "${packages[@]}"
