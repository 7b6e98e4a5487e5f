#!/usr/bin/env bash
# Sets up a Debian 12 machine from nothing and builds every deliverable.
# Idempotent: a second run only checks what is there and rebuilds what changed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

"$here/setup/packages.sh"
for step in "$here"/setup/[0-9]*.sh; do
    "$step"
done

"$here/build.sh"
