#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need. Idempotent: it asks apt
# only for what is missing, and refreshes the package lists only then.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source
    libgtest-dev googletest
    libmysofa-dev libmysofa1
    libfftw3-dev
    fonts-roboto-unhinted
    libflac-dev
    xvfb xauth xdotool imagemagick
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev libstb-dev wine wine64
    dpkg-dev make
    ardour
    # the standalone application's JACK support (the framework loads libjack at run time), and
    # lilv, which the LV2 tests host the plug-in with
    libjack-jackd2-dev liblilv-dev
    # test command only: lv2apply and lv2info (the LV2 tests), a JACK server with a dummy driver
    # (the standalone application's smoke test)
    lilv-utils jackd2
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

lists_fresh=0
refresh_lists() {
    if [ "$lists_fresh" -eq 0 ]; then
        "${sudo_cmd[@]}" apt-get update -qq
        lists_fresh=1
    fi
}

# The Windows build compiles FFTW from Debian's own source package (scripts/build-fftw-windows.sh),
# which apt-get source fetches only through a deb-src entry: one for the release's main suite, on
# the mirror the machine already uses.
if ! apt-cache showsrc fftw3 2>/dev/null | grep -q '^Package: fftw3$'; then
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
    refresh_lists
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
refresh_lists
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
