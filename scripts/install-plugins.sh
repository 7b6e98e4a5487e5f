#!/usr/bin/env bash
# Installs the built plug-ins for the current user: the VST3 bundle into ~/.vst3/
# and the VST 2.4 module into ~/.vst/, replacing earlier copies. The standalone
# application is run from the build folder.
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

# Copy beside the destination under a hidden name, then swap it in, so that a
# host scanning meanwhile sees the old copy or the new one, never half of one.
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/.TilvarOspen.vst3.new"
cp -r "$vst3" "$HOME/.vst3/.TilvarOspen.vst3.new"
rm -rf "$HOME/.vst3/TilvarOspen.vst3"
mv "$HOME/.vst3/.TilvarOspen.vst3.new" "$HOME/.vst3/TilvarOspen.vst3"
cp "$vst2" "$HOME/.vst/.TilvarOspen.so.new"
mv -f "$HOME/.vst/.TilvarOspen.so.new" "$HOME/.vst/TilvarOspen.so"

echo "Installed $HOME/.vst3/TilvarOspen.vst3"
echo "Installed $HOME/.vst/TilvarOspen.so"
echo "Standalone application: $standalone"
