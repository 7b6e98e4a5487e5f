#!/usr/bin/env bash
# Configures and builds everything, then installs the plug-ins for the user.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
cd "$repo_root"

cmake --preset default -DTILVAR_DEPS_DIR="$TILVAR_DEPS_DIR"
cmake --build --preset default -j "$jobs"
"$here/install-plugins.sh"
