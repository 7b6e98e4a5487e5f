#!/usr/bin/env bash
# Builds Steinberg's VST3 validator (the SDK's own conformance test host) from
# Debian's vst3sdk source package and installs it at
# $TILVAR_DEPS_DIR/vst3-validator/validator, where the host tests look for it.
#
# A validator already built from a fitting version is kept, and then the archive
# is not asked at all. Otherwise the version is chosen from trixie's source index
# (choose_version.py: any 3.7.x or 3.8.x, the known-good first), and only the
# upstream tarballs are fetched: the archive's pool does not always carry the
# package's .dsc and Debian diff, which `apt-get source` would insist on. They
# come one by one from the archive that the private apt configuration uses, and
# each is checked against the SHA-256 sum that the signed index lists before
# anything of it is unpacked.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../common.sh"
source "$here/newer-releases.sh"

package=vst3sdk
known_good=3.7.10.14+~4.13.3-4
needs=(--series 3.7 --series 3.8)
dest="$TILVAR_DEPS_DIR/vst3-validator"
stamp="$dest/source-version"

fail() {
    echo "20-vst3-validator: $*" >&2
    exit 1
}

built="$(cat "$stamp" 2> /dev/null || true)"
if [ -x "$dest/validator" ] && [ -n "$built" ] \
        && printf 'Package: %s\nVersion: %s\n' "$package" "$built" \
           | "$here/choose_version.py" "$package" --known-good "$known_good" "${needs[@]}" > /dev/null 2>&1; then
    echo "VST3 validator $built present: $dest/validator"
    exit 0
fi

newer_apt_update
records="$(newer_apt_cache showsrc --only-source "$package" 2> /dev/null || true)"
version="$("$here/choose_version.py" "$package" --known-good "$known_good" "${needs[@]}" <<< "$records" \
           | sed -n 1p)"
if [ "$version" = "$known_good" ]; then
    echo "Taking $package $version, the known-good version"
else
    echo "Taking $package $version: the known-good $known_good is no longer in the archive"
fi
# The record of that version (the first, when several releases carry it).
record="$(printf '%s\n' "$records" | awk -v RS= -v want="Version: $version" '
    { n = split($0, lines, "\n"); for (i = 1; i <= n; i++) if (lines[i] == want) { print; exit } }')"
directory="$(printf '%s\n' "$record" | sed -n 's/^Directory: //p' | head -n 1)"
mirror="$(archive_uri)"

# "sha256 size name" for the upstream tarballs only (not .dsc, not the Debian diff).
mapfile -t tarballs < <(printf '%s\n' "$record" | awk '
    /^Checksums-Sha256:/ { inside = 1; next }
    /^[^ ]/              { inside = 0 }
    inside && $3 ~ /\.orig(-[A-Za-z0-9.-]+)?\.tar\.[a-z0-9]+$/ { print $1, $2, $3 }')

# The SDK's top-level CMakeLists expects each component in its own folder.
declare -A component_dir=(
    [base]=base [cmake]=cmake [pluginterfaces]=pluginterfaces
    [public-sdk]=public.sdk [vstgui4]=vstgui4
)
needed=(main "${!component_dir[@]}")

work="$(mktemp -d /tmp/tilvar-vst3-validator.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# apt's download method runs as the unprivileged _apt user.
chown _apt "$work" 2>/dev/null || true
tree="$work/vst3sdk"
mkdir -p "$tree"

found=()
for line in "${tarballs[@]}"; do
    read -r sha size name <<<"$line"
    component="$(printf '%s' "$name" | sed -n 's/.*\.orig-\([A-Za-z0-9.-]*\)\.tar\..*/\1/p')"
    component="${component:-main}"
    if [ "$component" != main ] && [ -z "${component_dir[$component]+x}" ]; then
        continue
    fi
    url="${mirror%/}/$directory/$name"
    echo "Fetching $url"
    /usr/lib/apt/apt-helper download-file "$url" "$work/$name" "SHA256:$sha"
    # apt-helper checks the sum too; this check does not depend on it.
    echo "$sha  $work/$name" | sha256sum --check --quiet -
    if [ "$(stat -c %s "$work/$name")" != "$size" ]; then
        fail "$name has the wrong size"
    fi
    target="$tree"
    [ "$component" = main ] || target="$tree/${component_dir[$component]}"
    mkdir -p "$target"
    tar -xf "$work/$name" -C "$target" --strip-components=1 --no-same-owner
    found+=("$component")
done

for c in "${needed[@]}"; do
    if ! printf '%s\n' "${found[@]}" | grep -qx -- "$c"; then
        fail "the index lists no tarball for component '$c' of $package $version"
    fi
done

# Only the validator: no VSTGUI, no example plug-ins or hosts. Paths relative
# to the throw-away folder let ccache reuse an earlier build's objects.
export CCACHE_BASEDIR="$work"
cmake -S "$tree" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
    -DSMTG_RUN_VST_VALIDATOR=OFF \
    -DSMTG_CREATE_PLUGIN_LINK=OFF
cmake --build "$work/build" --target validator -j "$jobs"

mkdir -p "$dest"
install -m 0755 "$work/build/bin/Release/validator" "$dest/validator.new"
mv -f "$dest/validator.new" "$dest/validator"
printf '%s\n' "$version" > "$stamp"
echo "VST3 validator $version installed: $dest/validator"
