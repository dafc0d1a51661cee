#!/usr/bin/env bash
# Installs the Debian packages that only the test command needs, on top of scripts/setup.sh's:
# a virtual display for the editor tests, the LV2 and standalone tests' hosts, and unless
# --suite-only is given (the suite alone,
# TARNWELL_QUICK=1) what the checks after it need: Ardour, the MinGW-w64 cross compiler and Wine
# with FFTW's source package for the Windows build, clang and its sanitizer runtime, and gdb for
# pluginval's runs.
# Idempotent.
#
#     scripts/setup-test.sh [--suite-only]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"

# A virtual display for the editor tests; lv2apply and lv2info for the LV2 tests; a JACK server
# with a dummy driver for the standalone application's smoke test; netCDF for the tests that
# write head-related sets as SOFA files; xdotool and ImageMagick for the standalone application's
# screenshot.
packages=(xvfb xauth lilv-utils jackd2 libnetcdf-dev xdotool imagemagick)

if [ "${1:-}" != "--suite-only" ]; then
    packages+=(
        ardour
        clang libclang-rt-14-dev
        g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev libstb-dev wine wine64
        dpkg-dev make gdb
    )

    # The Windows build compiles FFTW from Debian's own source package (scripts/build-fftw-windows.sh),
    # which apt-get source fetches only through a deb-src entry: one for the release's main suite,
    # on the mirror the machine already uses.
    if ! apt-cache showsrc fftw3 2>/dev/null | grep -q '^Package: fftw3$'; then
        sudo_cmd=()
        if [ "$(id -u)" -ne 0 ]; then
            sudo_cmd=(sudo)
        fi
        codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
        mirror="$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(TARGET_OF)' 2>/dev/null \
                  | awk -v codename="$codename" '$2 == codename && $3 == "deb" { print $1; exit }')"
        mirror="${mirror:-http://deb.debian.org/debian/}"
        sources=/etc/apt/sources.list.d/tarnwell-deb-src.sources
        echo "Adding the source packages of $codename from $mirror ($sources)"
        {
            echo "Types: deb-src"
            echo "URIs: $mirror"
            echo "Suites: $codename"
            echo "Components: main"
            if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
                echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
            fi
        } | "${sudo_cmd[@]}" tee "$sources" > /dev/null
        "${sudo_cmd[@]}" apt-get update -qq
    fi
fi

"$root/scripts/install-packages.sh" "${packages[@]}"
