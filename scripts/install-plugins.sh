#!/usr/bin/env bash
# Installs the built plug-ins for the user: the VST3 bundle into ~/.vst3/ and the
# VST 2.4 module into ~/.vst/, replacing earlier copies. The standalone
# application is run from the build folder. Run with sudo, it installs for the
# user who ran sudo, not for root.
#   install-plugins.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build_dir="${1:-$repo_root/build}"
artefacts="$build_dir/TilvarOspen_artefacts/Release"
vst3="$artefacts/VST3/TilvarOspen.vst3"
vst2="$artefacts/VST/TilvarOspen.so"
standalone="$artefacts/Standalone/TilvarOspen"

for built in "$vst3" "$vst2" "$standalone"; do
    if [ ! -e "$built" ]; then
        echo "install-plugins: $built is missing; build first (scripts/build.sh)" >&2
        exit 1
    fi
done

owner=""
home="$HOME"
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    owner="$SUDO_USER"
    home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
fi

# Swaps two paths in one step (renameat2 with RENAME_EXCHANGE): a folder cannot
# be renamed over a folder that is not empty, and removing the old bundle first
# would leave a moment with no bundle at all.
exchange() { # path path
    python3 - "$1" "$2" <<'PY'
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, os.fsencode(sys.argv[1]), AT_FDCWD, os.fsencode(sys.argv[2]), RENAME_EXCHANGE):
    sys.exit(f"install-plugins: cannot swap {sys.argv[1]} and {sys.argv[2]}: "
             f"{os.strerror(ctypes.get_errno())}")
PY
}

# Copies beside the destination under a hidden name, then swaps it in, so that a
# host scanning meanwhile sees the old copy or the new one, never half of one.
install_beside() { # built destination
    local built="$1" destination="$2" folder name new
    folder="$(dirname "$destination")"
    name="$(basename "$destination")"
    new="$folder/.$name.new"
    if [ ! -d "$folder" ]; then
        mkdir -p "$folder"
        if [ -n "$owner" ]; then chown "$owner:" "$folder"; fi
    fi
    rm -rf "$new"
    cp -r "$built" "$new"
    if [ -n "$owner" ]; then chown -R "$owner:" "$new"; fi
    if [ -d "$destination" ] && [ ! -L "$destination" ]; then
        exchange "$new" "$destination"
        rm -rf "$new"   # now the earlier copy
    else
        mv -fT "$new" "$destination"
    fi
    echo "Installed $destination"
}

install_beside "$vst3" "$home/.vst3/TilvarOspen.vst3"
install_beside "$vst2" "$home/.vst/TilvarOspen.so"
echo "Standalone application: $standalone"
