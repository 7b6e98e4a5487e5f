#!/usr/bin/env bash
# Configuring a built tree again must leave the next build nothing to do: no
# embedded pictures generated again, nothing recompiled, no plug-in relinked.
# Usage: check_reconfigure_builds_nothing.sh <build dir>
set -euo pipefail
build="$1"

# Up to date first, so that any work found below comes from the re-configure.
cmake --build "$build" > /dev/null
cmake "$build" > /dev/null
log="$(cmake --build "$build" -- -d explain 2>&1)"

# Ninja always re-checks the globbed folders (JUCE's modules); anything else is work.
if printf '%s\n' "$log" | grep -E '^\[[0-9]+/[0-9]+\]' | grep -qv 'Re-checking globbed directories'; then
    echo "A re-configure left work for the next build (ninja's reasons first):"
    printf '%s\n' "$log"
    exit 1
fi
echo "A re-configure leaves nothing to build."
