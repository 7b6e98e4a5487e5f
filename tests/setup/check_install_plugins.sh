#!/usr/bin/env bash
# scripts/install-plugins.sh with a stand-in build folder and home: a first install,
# then a second that must replace both plug-ins completely, leave nothing of its
# own beside them and leave other plug-ins in the same folders alone. The second
# runs under strace: the installed bundle may only be swapped with the new one in
# one step, never removed or renamed away, which would leave a host scanning at
# that moment with no bundle.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d /tmp/tilvar-install-plugins.XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

artefacts="$work/build/TilvarOspen_artefacts/Release"
build() { # label: a stand-in build whose files all say the label
    rm -rf "$work/build"
    mkdir -p "$artefacts/VST3/TilvarOspen.vst3/Contents/x86_64-linux" "$artefacts/VST" "$artefacts/Standalone"
    echo "$1" > "$artefacts/VST3/TilvarOspen.vst3/Contents/x86_64-linux/TilvarOspen.so"
    echo "$1" > "$artefacts/VST3/TilvarOspen.vst3/Contents/$1-only"
    echo "$1" > "$artefacts/VST/TilvarOspen.so"
    echo "$1" > "$artefacts/Standalone/TilvarOspen"
}
install_plugins=(env -u SUDO_USER HOME="$work/home" "$repo_root/scripts/install-plugins.sh" "$work/build")

mkdir -p "$work/home/.vst3/Other.vst3" "$work/home/.vst"
echo other > "$work/home/.vst/Other.so"

build first
"${install_plugins[@]}" > /dev/null
build second
strace -f -qq -e trace=unlink,unlinkat,rmdir,rename,renameat,renameat2 -o "$work/calls" \
    "${install_plugins[@]}" > /dev/null

home="$work/home"
[ "$(cat "$home/.vst3/TilvarOspen.vst3/Contents/x86_64-linux/TilvarOspen.so")" = second ] \
    || fail "the VST3 bundle was not replaced"
[ ! -e "$home/.vst3/TilvarOspen.vst3/Contents/first-only" ] || fail "files of the earlier bundle are left in it"
[ "$(cat "$home/.vst/TilvarOspen.so")" = second ] || fail "the VST 2.4 module was not replaced"
leftovers="$(find "$home" -name '.*' -path "$home/.vst*/.*")"
[ -z "$leftovers" ] || fail "left beside the plug-ins: $leftovers"
[ -d "$home/.vst3/Other.vst3" ] && [ "$(cat "$home/.vst/Other.so")" = other ] || fail "another plug-in was touched"
gaps="$(grep -E '"([^"]*/)?TilvarOspen\.vst3"' "$work/calls" | grep -v 'RENAME_EXCHANGE' || true)"
[ -z "$gaps" ] || fail "the installed bundle was removed or moved away before the new one was in place: $gaps"
echo "Both plug-ins replaced whole, the bundle in one swap; nothing left beside them."
