# apt for the newer Debian releases (trixie and sid), through a configuration of
# its own inside $TILVAR_DEPS_DIR/apt: its own source list, index lists, cache and
# an empty package status. The machine's sources, pins and lists are neither read
# for these releases nor changed, and nothing is ever installed from them: the
# scripts only download source packages and architecture-independent archives,
# which apt verifies against the signed indexes.
# Sourced by the setup steps after common.sh; needs no root.

newer_apt_dir="$TILVAR_DEPS_DIR/apt"
# Debian's archive keys; bookworm's keyring package holds trixie's too.
newer_keyring="${TILVAR_ARCHIVE_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}"

# The archive's address: TILVAR_ARCHIVE_URI if set (with TILVAR_ARCHIVE_KEYRING
# for an archive signed by other keys), otherwise the one this machine's own
# release is fetched from, so that a local mirror serves these too.
archive_uri() {
    if [ -n "${TILVAR_ARCHIVE_URI:-}" ]; then
        echo "$TILVAR_ARCHIVE_URI"
        return
    fi
    local codename uri
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    for release in "$codename" stable; do
        [ -n "$release" ] || continue
        uri="$(apt-get indextargets --no-release-info --format '$(REPO_URI)' \
                   "Release: $release" 'Target-Of: deb' | head -n 1)"
        if [ -n "$uri" ]; then
            echo "$uri"
            return
        fi
    done
    echo "setup: no apt source for '$codename' on this machine to take the archive's address" \
         "from; set TILVAR_ARCHIVE_URI to a Debian archive URI" >&2
    return 1
}

# The options that point apt at the private configuration. On the command line,
# so that they win over anything in /etc/apt/apt.conf.d (proxy settings and the
# like from there still apply).
newer_apt_options=(
    -o "Dir::Etc::sourcelist=$newer_apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$newer_apt_dir/sources.list.d"
    -o "Dir::Etc::preferences=$newer_apt_dir/preferences"
    -o "Dir::Etc::preferencesparts=$newer_apt_dir/preferences.d"
    -o "Dir::State=$newer_apt_dir/state"
    -o "Dir::State::lists=$newer_apt_dir/lists"
    -o "Dir::State::status=$newer_apt_dir/status"
    -o "Dir::Cache=$newer_apt_dir/cache"
    -o "Acquire::Languages=none"
)

newer_apt_get() { apt-get "${newer_apt_options[@]}" "$@"; }
newer_apt_cache() { apt-cache "${newer_apt_options[@]}" "$@"; }

# Writes the private configuration for the given archive URI. Source indexes of
# trixie (JUCE, the VST3 SDK); binary indexes of trixie and sid for this machine's
# architecture (FST and JUCE's module archives, which are architecture-independent).
newer_apt_configure() { # uri
    local uri="${1%/}" arch
    arch="$(dpkg --print-architecture)"
    mkdir -p "$newer_apt_dir/lists/partial" "$newer_apt_dir/cache/archives/partial" "$newer_apt_dir/state" \
             "$newer_apt_dir/sources.list.d" "$newer_apt_dir/preferences.d"
    : > "$newer_apt_dir/status"
    cat > "$newer_apt_dir/sources.list.new" <<EOF
deb-src [signed-by=$newer_keyring] $uri trixie main
deb [arch=$arch signed-by=$newer_keyring] $uri trixie main
deb [arch=$arch signed-by=$newer_keyring] $uri sid main
EOF
    mv -f "$newer_apt_dir/sources.list.new" "$newer_apt_dir/sources.list"
}

# Fetches the newer releases' indexes when a step needs them, once per setup run
# (scripts/setup.sh sets TILVAR_SETUP_RUN for all its steps; a step run alone is
# a run of its own).
export TILVAR_SETUP_RUN="${TILVAR_SETUP_RUN:-$$.$(date +%s%N)}"
newer_apt_update() {
    local stamp="$newer_apt_dir/updated-in-run" uri
    if [ "$(cat "$stamp" 2> /dev/null)" = "$TILVAR_SETUP_RUN" ]; then
        return
    fi
    uri="$(archive_uri)"
    newer_apt_configure "$uri"
    echo "Fetching the indexes of trixie and sid from $uri into $newer_apt_dir"
    if ! newer_apt_get -q update; then
        echo "setup: could not fetch trixie's and sid's indexes from $uri" >&2
        return 1
    fi
    echo "$TILVAR_SETUP_RUN" > "$stamp"
}

# apt's download methods run as the unprivileged _apt user when apt runs as root:
# a folder they write into must be theirs.
make_download_folder() { # folder
    mkdir -p "$1"
    if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
        chown _apt "$1"
    fi
}
