#!/usr/bin/env bash
# Fetches JUCE 8.0.x, the VST 2.4 interface headers (FST) and the VST3 SDK 3.8.0
# from Debian's newer releases into $TILVAR_DEPS_DIR. Nothing is installed: JUCE
# comes as its source package (with Debian's patches, which link the system zlib,
# libpng and libjpeg), the other two are unpacked from architecture-independent
# archives. apt verifies every file against the signed indexes.
#
# The archive keeps only the current version of each package, so each dependency
# is chosen by what the project needs (choose_version.py): the known-good version
# when the archive still has it, otherwise what fits, and the run says which.
# What was fetched is then checked by its content: the version its headers state,
# and our patches applying exactly.
#
# Idempotent, and offline when complete: each folder carries a marker with the
# version it came from (and a digest of our patches), and a run that finds every
# marker current asks the archive nothing. The downloaded packages stay in
# downloads/, so a changed patch set is applied to a fresh copy without the network.
set -euo pipefail
shopt -s nullglob
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../common.sh"
source "$here/newer-releases.sh"

juce_known_good=8.0.6+ds-2       # trixie's source package
juce_needs=(--series 8.0)
fst_known_good=0.177.0-1         # bookworm's 0.122 lacks names JUCE needs
fst_needs=(--at-least 0.177)
sdk_known_good=9.0.4+ds-1        # juce-modules-source-data in sid
sdk_version="VST 3.8.0"          # what the SDK's pluginterfaces/vst/vsttypes.h must say
sdk_packages=(juce-modules-source-data juce-modules-source)

marker_name=.tilvar-debian-version
downloads="$TILVAR_DEPS_DIR/downloads"
patches_dir="$here/patches"

# A folder in the scratch space (scratch_root, made below the functions).
scratch() { # name
    make_download_folder "$scratch_root/$1"
    echo "$scratch_root/$1"
}

fail() {
    echo "10-juce-and-sdks: $*" >&2
    exit 1
}

# Whether a version meets a requirement, by the same rules the choice uses.
fits() { # package version requirement...
    local package="$1" version="$2"
    shift 2
    printf 'Package: %s\nVersion: %s\n' "$package" "$version" \
        | "$here/choose_version.py" "$package" "$@" > /dev/null 2>&1
}

# The fitting versions of a package in the newer releases' indexes, best first
# (newer_apt_update first).
archive_choices() { # showsrc|show package requirement...
    local query="$1" package="$2" records
    shift 2
    if [ "$query" = showsrc ]; then
        records="$(newer_apt_cache showsrc --only-source "$package" 2> /dev/null || true)"
    else
        records="$(newer_apt_cache show "$package" 2> /dev/null || true)"
    fi
    "$here/choose_version.py" "$package" "$@" <<< "$records"
}

say_taken() { # package version known-good
    if [ "$2" = "$3" ]; then
        echo "Taking $1 $2, the known-good version"
    else
        echo "Taking $1 $2: the known-good $3 is no longer in the archive"
    fi
}

patches_digest() { # patch files...
    cat /dev/null "$@" | sha256sum | cut -c1-12
}

# The version in a marker "<version>+<digest>".
marked_version() { # folder
    local marker
    marker="$(cat "$1/$marker_name" 2> /dev/null || true)"
    echo "${marker%+*}"
}

is_current() { # folder marker
    [ "$(cat "$1/$marker_name" 2> /dev/null)" = "$2" ]
}

# The patches named in patches/series that start with a prefix, in the order listed.
# Every patch in the folder must be listed once, so none is left out or applied twice.
listed_patches() { # prefix
    local name file
    local -A listed=()
    # "|| [ -n ...]" reads a last line that has no newline too.
    while read -r name || [ -n "$name" ]; do
        case "$name" in ''|'#'*) continue ;; esac
        [ -f "$patches_dir/$name" ] || fail "patches/series lists $name, which is not in $patches_dir"
        [ -z "${listed[$name]:-}" ] || fail "patches/series lists $name twice"
        listed[$name]=1
        case "$name" in "$1"*) echo "$patches_dir/$name" ;; esac
    done < "$patches_dir/series"
    for file in "$patches_dir"/*.patch; do
        name="$(basename "$file")"
        [ -n "${listed[$name]:-}" ] || fail "$patches_dir/$name is not listed in patches/series"
    done
}

# Applies patches in order, each exactly where it says: with no fuzz and at no offset,
# so that a patch whose context no longer matches, or matches only some lines away,
# stops the setup instead of landing somewhere its author did not look.
apply_patches() { # folder what patches...
    local folder="$1" what="$2" p log moved status
    shift 2
    for p in "$@"; do
        status=0
        log="$(LC_ALL=C patch -d "$folder" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch \
               < "$p" 2>&1)" || status=$?
        printf '%s\n' "$log"
        [ "$status" = 0 ] || fail "$p does not apply to $what; the patch needs updating for this" \
                                  "version (see $patches_dir/README.md)"
        # GNU patch names each hunk it had to move: "Hunk #2 succeeded at 450 (offset -54 lines)."
        moved="$(grep -E '^Hunk #[0-9]+ succeeded at [0-9]+ \(offset -?[0-9]+ lines?\)' <<< "$log" \
                 | paste -sd ';' - || true)"
        [ -z "$moved" ] || fail "$p applies to $what only at an offset ($moved); regenerate it on" \
                                "top of the patches before it in patches/series"
    done
}

# Moves a finished folder into place, replacing an older copy, and marks it.
install_folder() { # source destination marker
    echo "$3" > "$1/$marker_name"
    rm -rf "$2"
    mv "$1" "$2"
}

# Sourced (as the setup's tests do), the script stops here with its functions defined.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

mkdir -p "$downloads"

# Scratch space beside the destination, so that the final rename stays on one
# file system; removed on every exit.
scratch_root="$(mktemp -d "$TILVAR_DEPS_DIR/.fetch.XXXXXX")"
trap 'rm -rf "$scratch_root"' EXIT
chmod 755 "$scratch_root"

# ------------------------------------------------------------------------------
# JUCE: source package, unpacked with Debian's patches, then ours (the juce-
# patches of patches/series, in its order).
juce_dir="$TILVAR_DEPS_DIR/juce"
juce_listed="$(listed_patches juce-)"
[ -n "$juce_listed" ] || fail "patches/series lists no juce- patch"
mapfile -t juce_patches <<< "$juce_listed"
juce_digest="$(patches_digest "${juce_patches[@]}")"
juce_version="$(marked_version "$juce_dir")"

if [ -n "$juce_version" ] && fits juce "$juce_version" --known-good "$juce_known_good" "${juce_needs[@]}" \
        && is_current "$juce_dir" "$juce_version+$juce_digest"; then
    echo "JUCE $juce_version present: $juce_dir"
else
    # The source package fetched before, when only our patches changed.
    if [ -z "$juce_version" ] || [ ! -e "$downloads/juce_${juce_version#*:}.dsc" ]; then
        newer_apt_update
        juce_version="$(archive_choices showsrc juce --known-good "$juce_known_good" "${juce_needs[@]}" \
                        | sed -n 1p)"
        say_taken juce "$juce_version" "$juce_known_good"
        fetched="$(scratch juce-download)"
        (cd "$fetched" && newer_apt_get -q source --download-only --only-source "juce=$juce_version")
        mv "$fetched"/* "$downloads/"
    fi
    work="$(scratch juce)"
    # dpkg-source checks the files against the .dsc, whose own sum apt checked against
    # the signed index; its note that it cannot check the uploader's signature is noise.
    if ! log="$(dpkg-source -x "$downloads/juce_${juce_version#*:}.dsc" "$work/juce" 2>&1)"; then
        printf '%s\n' "$log" >&2
        fail "could not unpack juce $juce_version"
    fi

    header="$work/juce/modules/juce_core/system/juce_StandardHeader.h"
    states="$(tr -d '\r' < "$header" \
              | awk '$1 == "#define" && $2 == "JUCE_MAJOR_VERSION" { major = $3 }
                     $1 == "#define" && $2 == "JUCE_MINOR_VERSION" { minor = $3 }
                     $1 == "#define" && $2 == "JUCE_BUILDNUMBER"   { build = $3 }
                     END { print major "." minor "." build }')"
    fits juce "$states" --known-good "$juce_known_good" "${juce_needs[@]}" \
        || fail "juce $juce_version holds JUCE $states, not the JUCE 8.0.x this project builds with"
    apply_patches "$work/juce" "juce $juce_version" "${juce_patches[@]}"
    install_folder "$work/juce" "$juce_dir" "$juce_version+$juce_digest"
    echo "JUCE $states (juce $juce_version) installed: $juce_dir"
fi

# ------------------------------------------------------------------------------
# FST: aeffect.h and aeffectx.h (each a two-line wrapper around fst.h, which
# holds every definition) go where JUCE includes them from,
# <pluginterfaces/vst2.x/aeffect.h> and <pluginterfaces/vst2.x/aeffectx.h>.
# FST leaves some opcodes it has not documented without their number; our
# patches (the fst- patches of patches/series) give the ones JUCE's wrapper
# dispatches on.
vst2_dir="$TILVAR_DEPS_DIR/vst2"
fst_listed="$(listed_patches fst-)"
[ -n "$fst_listed" ] || fail "patches/series lists no fst- patch"
mapfile -t fst_patches <<< "$fst_listed"
fst_digest="$(patches_digest "${fst_patches[@]}")"
fst_version="$(marked_version "$vst2_dir")"

if [ -n "$fst_version" ] && fits fst-dev "$fst_version" --known-good "$fst_known_good" "${fst_needs[@]}" \
        && is_current "$vst2_dir" "$fst_version+$fst_digest"; then
    echo "FST $fst_version present: $vst2_dir"
else
    debs=("$downloads"/fst-dev_"${fst_version#*:}"_*.deb)
    if [ -z "$fst_version" ] || [ ${#debs[@]} = 0 ]; then
        newer_apt_update
        fst_version="$(archive_choices show fst-dev --known-good "$fst_known_good" "${fst_needs[@]}" \
                       | sed -n 1p)"
        say_taken fst-dev "$fst_version" "$fst_known_good"
        fetched="$(scratch fst-download)"
        (cd "$fetched" && newer_apt_get -q download "fst-dev=$fst_version")
        mv "$fetched"/* "$downloads/"
        debs=("$downloads"/fst-dev_"${fst_version#*:}"_*.deb)
    fi
    work="$(scratch fst)"
    dpkg-deb -x "${debs[0]}" "$work/unpacked"
    fst_h="$work/unpacked/usr/include/pluginterfaces/fst/fst.h"
    states="$(tr -d '\r' < "$fst_h" \
              | awk '$1 == "#define" && $2 == "FST_MAJOR_VERSION" { major = $3 }
                     $1 == "#define" && $2 == "FST_MINOR_VERSION" { minor = $3 }
                     $1 == "#define" && $2 == "FST_MICRO_VERSION" { micro = $3 }
                     END { print major "." minor "." micro }')"
    fits fst-dev "$states" --known-good "$fst_known_good" "${fst_needs[@]}" \
        || fail "fst-dev $fst_version holds FST '$states', not FST 0.177 or newer"
    mkdir -p "$work/vst2/pluginterfaces/vst2.x"
    cp "$work"/unpacked/usr/include/pluginterfaces/fst/{aeffect.h,aeffectx.h,fst.h} \
       "$work/vst2/pluginterfaces/vst2.x/"
    apply_patches "$work/vst2/pluginterfaces/vst2.x" "fst-dev $fst_version" "${fst_patches[@]}"
    cp "$work/unpacked/usr/share/doc/fst-dev/copyright" "$work/vst2/"
    install_folder "$work/vst2" "$vst2_dir" "$fst_version+$fst_digest"
    echo "FST $states (fst-dev $fst_version) installed: $vst2_dir"
fi

# ------------------------------------------------------------------------------
# VST3 SDK: the copy that JUCE's module sources carry; only that folder is kept.
# Which JUCE package holds the wanted SDK is known only from the folder itself,
# so the fitting versions are opened one after the other, the known-good first.
sdk_dir="$TILVAR_DEPS_DIR/VST3_SDK"
sdk_states() { # folder
    tr -d '\r' 2> /dev/null < "$1/pluginterfaces/vst/vsttypes.h" \
        | sed -n 's/^#define[[:space:]]*kVstVersionString[[:space:]]*"\([^"]*\)".*/\1/p' || true
}

fetch_vst3_sdk() {
    local looked_at=() package versions version fetched work sdk states
    newer_apt_update
    for package in "${sdk_packages[@]}"; do
        versions="$(archive_choices show "$package" --known-good "$sdk_known_good")" || continue
        for version in $versions; do
            fetched="$(scratch "$package-$version-download")"
            (cd "$fetched" && newer_apt_get -q download "$package=$version")
            work="$(scratch "$package-$version")"
            dpkg-deb -x "$fetched"/*.deb "$work"
            sdk="$(find "$work" -type d -name VST3_SDK -print -quit)"
            states=""
            if [ -n "$sdk" ]; then
                states="$(sdk_states "$sdk")"
            fi
            if [ "$states" = "$sdk_version" ]; then
                say_taken "$package" "$version" "$sdk_known_good"
                install_folder "$sdk" "$sdk_dir" "$version"
                echo "VST3 SDK ($sdk_version) installed: $sdk_dir"
                return
            fi
            looked_at+=("$package $version holds ${states:-no VST3 SDK}")
            rm -rf "$fetched" "$work"
        done
    done
    local IFS=";"
    fail "no package in the archive holds the VST3 SDK folder that says \"$sdk_version\"" \
         "(${looked_at[*]:-no version of ${sdk_packages[0]} or ${sdk_packages[1]} offered})"
}

if [ "$(sdk_states "$sdk_dir")" = "$sdk_version" ]; then
    echo "VST3 SDK ($sdk_version) present: $sdk_dir"
else
    fetch_vst3_sdk
fi
