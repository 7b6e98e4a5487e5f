#!/usr/bin/env bash
# Runs every test: the full build's suite, then the engine under ASan + UBSan,
# then the fuzz build: the committed corpus of saved states replayed through
# each state path, and each fuzzer run for TILVAR_FUZZ_SECONDS (default 60;
# 0 replays the corpus only). Needs the build that scripts/setup.sh makes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
cd "$repo_root"

if [ ! -f build/CMakeCache.txt ]; then
    echo "test: there is no build in $repo_root/build yet: run scripts/setup.sh first (see README.md)" >&2
    exit 1
fi

cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz -DTILVAR_DEPS_DIR="$TILVAR_DEPS_DIR" -DTILVAR_FUZZ_SECONDS="${TILVAR_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
