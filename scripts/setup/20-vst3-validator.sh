#!/usr/bin/env bash
# Builds Steinberg's VST3 validator (the SDK's own conformance test host) from
# Debian's vst3sdk source package and installs it at
# $TILVAR_DEPS_DIR/vst3-validator/validator, where the host tests look for it.
#
# The package's .dsc is not on the archive, so `apt-get source` cannot fetch it.
# The component tarballs are taken one by one from the mirror that apt uses for
# trixie's source index, and each is checked against the SHA-256 sum that this
# index (signed, and verified by apt) lists before anything of it is unpacked.
# Idempotent: nothing is fetched or built while the installed validator matches
# the package version in the index.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../common.sh"

package=vst3sdk
# The validator's report format is what the host tests parse: keep to this line.
upstream_series=3.7.10
dest="$TILVAR_DEPS_DIR/vst3-validator"
stamp="$dest/source-version"

record="$(apt-cache showsrc --only-source "$package" 2>/dev/null \
          | awk -v RS= 'NR == 1' || true)"
if [ -z "$record" ]; then
    echo "20-vst3-validator: no '$package' in the source indexes (run 05-debian-sources.sh)" >&2
    exit 1
fi
field() { printf '%s\n' "$record" | sed -n "s/^$1: //p" | head -n 1; }
version="$(field Version)"
directory="$(field Directory)"
case "$version" in
    "$upstream_series".*) ;;
    *) echo "20-vst3-validator: expected $package $upstream_series.x, the index has $version" >&2
       exit 1 ;;
esac

if [ -x "$dest/validator" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$version" ]; then
    echo "VST3 validator $version present: $dest/validator"
    exit 0
fi

# Where apt fetches trixie's sources from, e.g. http://deb.debian.org/debian/
mirror="$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Sources' 'Release: trixie' \
          | head -n 1)"
if [ -z "$mirror" ]; then
    echo "20-vst3-validator: no trixie source index configured" >&2
    exit 1
fi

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
        echo "20-vst3-validator: $name has the wrong size" >&2
        exit 1
    fi
    target="$tree"
    [ "$component" = main ] || target="$tree/${component_dir[$component]}"
    mkdir -p "$target"
    tar -xf "$work/$name" -C "$target" --strip-components=1 --no-same-owner
    found+=("$component")
done

for c in "${needed[@]}"; do
    if ! printf '%s\n' "${found[@]}" | grep -qx -- "$c"; then
        echo "20-vst3-validator: the index lists no tarball for component '$c'" >&2
        exit 1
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
