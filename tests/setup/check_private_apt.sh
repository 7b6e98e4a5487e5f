#!/usr/bin/env bash
# The setup's apt for the newer releases (scripts/setup/newer-releases.sh) against a
# small signed archive on disk: it must fetch and read that archive's indexes inside
# the deps folder, see nothing of the machine's own sources, and leave the machine's
# apt configuration, lists and cache exactly as they were. No network, no root.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d /tmp/tilvar-private-apt.XXXXXX)"
chmod 755 "$work"   # apt reads file: archives as its unprivileged user when run as root
export GNUPGHOME="$work/gnupg"
cleanup() {
    gpgconf --kill gpg-agent 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- An archive with one source package in trixie and one binary package in trixie and sid.
arch="$(dpkg --print-architecture)"
archive="$work/archive"
write_index() { # suite path text
    mkdir -p "$(dirname "$archive/dists/$1/$2")"
    printf '%s' "$3" > "$archive/dists/$1/$2"
}
write_index trixie main/source/Sources "Package: tilvar-probe
Binary: tilvar-probe-data
Version: 1.2.3-1
Architecture: all
Format: 3.0 (quilt)
Directory: pool/main/t/tilvar-probe
Files:
 00000000000000000000000000000000 1 tilvar-probe_1.2.3-1.dsc

"
for suite in trixie sid; do
    version=1.2.3-1
    [ "$suite" = sid ] && version=1.3.0-1
    write_index "$suite" "main/binary-$arch/Packages" "Package: tilvar-probe-data
Source: tilvar-probe
Version: $version
Architecture: all
Filename: pool/main/t/tilvar-probe/tilvar-probe-data_${version}_all.deb
Size: 1
SHA256: 0000000000000000000000000000000000000000000000000000000000000000
Description: probe

"
    (
        cd "$archive/dists/$suite"
        printf 'Origin: Test\nSuite: %s\nCodename: %s\nDate: %s\nArchitectures: %s\nComponents: main\nSHA256:\n' \
            "$suite" "$suite" "$(LC_ALL=C date -u -R)" "$arch"
        find main -type f | sort | while read -r f; do
            printf ' %s %s %s\n' "$(sha256sum < "$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "$f"
        done
    ) > "$archive/dists/$suite/Release"
done

mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "TilvarOspen test archive <test@invalid>" \
    ed25519 sign never 2> /dev/null
gpg --batch --quiet --export > "$work/keyring.gpg"
for suite in trixie sid; do
    gpg --batch --quiet --clearsign -o "$archive/dists/$suite/InRelease" "$archive/dists/$suite/Release"
done

# --- The machine's apt state: names, sizes, modes and times of its configuration, lists
# and cache, and the contents of its (readable) configuration.
system_apt_digest() {
    {
        find /etc/apt /var/lib/apt/lists /var/cache/apt -printf '%p %y %s %m %T@\n' 2> /dev/null | sort
        find /etc/apt -type f -readable -print0 | sort -z | xargs -0 -r sha256sum
    } | sha256sum
}
before="$(system_apt_digest)"

# --- The setup's functions, pointed at the archive above.
export TILVAR_DEPS_DIR="$work/deps"
export TILVAR_ARCHIVE_URI="file://$archive"
export TILVAR_ARCHIVE_KEYRING="$work/keyring.gpg"
mkdir -p "$TILVAR_DEPS_DIR"
# shellcheck source=../../scripts/setup/newer-releases.sh
source "$repo_root/scripts/setup/newer-releases.sh"
newer_apt_update > "$work/update.log" 2>&1 || { cat "$work/update.log"; fail "the private apt-get update failed"; }

source_versions="$(newer_apt_cache showsrc --only-source tilvar-probe | sed -n 's/^Version: //p')"
[ "$source_versions" = "1.2.3-1" ] || fail "trixie's source index read privately gave '$source_versions'"
binary_versions="$(newer_apt_cache show tilvar-probe-data | sed -n 's/^Version: //p' | sort | tr '\n' ' ')"
[ "$binary_versions" = "1.2.3-1 1.3.0-1 " ] || fail "trixie's and sid's indexes gave '$binary_versions'"

other_sources="$(newer_apt_get indextargets --no-release-info --format '$(REPO_URI)' | sort -u \
                 | grep -v "$archive/\$" || true)"
[ -z "$other_sources" ] || fail "the private apt also reads the machine's sources: $other_sources"

after="$(system_apt_digest)"
[ "$before" = "$after" ] || fail "the machine's apt configuration, lists or cache changed"

# And the machine's own apt knows nothing of the private archive.
if apt-cache policy tilvar-probe-data 2> /dev/null | grep -q 'Candidate: [0-9]'; then
    fail "the machine's apt sees the private archive"
fi
echo "The newer releases' indexes stay in the deps folder; the machine's apt is untouched."
