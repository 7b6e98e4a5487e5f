#!/usr/bin/env bash
# Installs every Debian 12 package that the build and the tests need, from the
# machine's own release and apt sources. Needs root only when one is missing.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config dpkg-dev
    ca-certificates xz-utils patch python3 debian-archive-keyring
    # tests and benchmarks (the set-up's tests sign a small archive and trace the installer)
    libgtest-dev libgmock-dev libbenchmark-dev gpg gpg-agent strace
    clang-14 libclang-rt-14-dev llvm-14   # the fuzz build: libFuzzer, sanitizer runtimes, symbolizer
    # JUCE on Linux
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libxcomposite-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
    # a screen and an audio server for the end-to-end tests
    xvfb x11-utils xdotool imagemagick fonts-dejavu-core jackd2 jack-tools
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "setup: these packages are missing: ${missing[*]}; run scripts/setup.sh with sudo" \
             "(or as root) to install them" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
