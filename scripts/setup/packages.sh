#!/usr/bin/env bash
# Installs every Debian 12 package that the build and the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config dpkg-dev
    ca-certificates xz-utils patch python3
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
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
    echo "Installing: ${missing[*]}"
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
