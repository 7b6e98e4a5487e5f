#!/usr/bin/env bash
# Fetches JUCE 8.0.6, the VST 2.4 interface headers (FST) and the VST3 SDK 3.8.0
# from Debian's archive into $TILVAR_DEPS_DIR. Nothing is installed: JUCE comes
# as its source package (with Debian's patches, which link the system zlib,
# libpng and libjpeg), the other two are unpacked from architecture-independent
# archives. apt verifies every file against the signed indexes.
# Idempotent: each dependency carries a marker with the version it came from,
# and a second run with all markers in place does nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../common.sh"

juce_version=8.0.6+ds-2          # trixie source package
fst_version=0.177.0-1            # trixie, arch all (bookworm's 0.122 lacks names JUCE needs)
vst3_sdk_package_version=9.0.4+ds-1   # juce-modules-source-data in sid, holds VST3 SDK 3.8.0

marker_name=.tilvar-debian-version
mkdir -p "$TILVAR_DEPS_DIR"

is_current() { # folder, version
    [ "$(cat "$1/$marker_name" 2>/dev/null)" = "$2" ]
}

# Scratch space beside the destination, so that the final rename stays on one
# file system; removed on every exit. apt's unprivileged download user must be
# able to write the folders that apt-get source/download run in.
scratch_root="$(mktemp -d "$TILVAR_DEPS_DIR/.fetch.XXXXXX")"
trap 'rm -rf "$scratch_root"' EXIT
chmod 755 "$scratch_root"
scratch() { # name
    mkdir "$scratch_root/$1"
    if id _apt >/dev/null 2>&1; then chown _apt "$scratch_root/$1"; fi
    echo "$scratch_root/$1"
}

# Moves a finished folder into place, replacing an older copy, and marks it.
install_folder() { # source, destination, version
    echo "$3" > "$1/$marker_name"
    rm -rf "$2"
    mv "$1" "$2"
}

# JUCE: source package, unpacked with Debian's patches applied.
# Our own small patches on top (scripts/setup/patches/juce-*.patch) are part of
# the marker, so a changed patch set fetches and patches a clean copy again.
juce_patches=("$here"/patches/juce-*.patch)
juce_marker="$juce_version+$(cat "${juce_patches[@]}" | sha256sum | cut -c1-12)"
if ! is_current "$TILVAR_DEPS_DIR/juce" "$juce_marker"; then
    work="$(scratch juce)"
    (cd "$work" && apt-get source --only-source "juce=$juce_version")
    for p in "${juce_patches[@]}"; do
        patch -d "$work/juce-${juce_version%-*}" -p1 --forward --batch < "$p"
    done
    install_folder "$work/juce-${juce_version%-*}" "$TILVAR_DEPS_DIR/juce" "$juce_marker"
fi

# FST: aeffect.h and aeffectx.h (each a two-line wrapper around fst.h, which
# holds every definition) go where JUCE includes them from,
# <pluginterfaces/vst2.x/aeffect.h> and <pluginterfaces/vst2.x/aeffectx.h>.
# FST leaves some opcodes it has not documented without their number; the
# patches give the ones JUCE's wrapper dispatches on (the host's bypass).
fst_patches=("$here"/patches/fst-*.patch)
fst_marker="$fst_version+$(cat "${fst_patches[@]}" | sha256sum | cut -c1-12)"
if ! is_current "$TILVAR_DEPS_DIR/vst2" "$fst_marker"; then
    work="$(scratch fst)"
    (cd "$work" && apt-get download "fst-dev=$fst_version")
    dpkg-deb -x "$work"/fst-dev_*.deb "$work/unpacked"
    mkdir -p "$work/vst2/pluginterfaces/vst2.x"
    cp "$work"/unpacked/usr/include/pluginterfaces/fst/{aeffect.h,aeffectx.h,fst.h} \
       "$work/vst2/pluginterfaces/vst2.x/"
    for p in "${fst_patches[@]}"; do
        patch -d "$work/vst2/pluginterfaces/vst2.x" -p1 --forward --batch < "$p"
    done
    cp "$work/unpacked/usr/share/doc/fst-dev/copyright" "$work/vst2/"
    install_folder "$work/vst2" "$TILVAR_DEPS_DIR/vst2" "$fst_marker"
fi

# VST3 SDK: the copy that JUCE 9's module sources carry; only that folder is kept.
if ! is_current "$TILVAR_DEPS_DIR/VST3_SDK" "$vst3_sdk_package_version"; then
    work="$(scratch vst3)"
    (cd "$work" && apt-get download "juce-modules-source-data=$vst3_sdk_package_version")
    dpkg-deb -x "$work"/juce-modules-source-data_*.deb "$work/unpacked"
    sdk="$(find "$work/unpacked/usr/share/juce/modules" -type d -name VST3_SDK -print -quit)"
    if [ -z "$sdk" ] || ! grep -q '"VST 3.8.0"' "$sdk/pluginterfaces/vst/vsttypes.h"; then
        echo "juce-modules-source-data $vst3_sdk_package_version holds no VST3 SDK 3.8.0" >&2
        exit 1
    fi
    install_folder "$sdk" "$TILVAR_DEPS_DIR/VST3_SDK" "$vst3_sdk_package_version"
fi
