#!/usr/bin/env bash
# Sets up a Debian 12 machine and builds every deliverable. Run it with sudo (or as
# root; as a plain user it works when the system packages are already installed).
#
# As root:
#   setup/packages.sh               the system packages, from the machine's own release
#   setup/remove-old-apt-entries.sh the trixie/sid entries an earlier version wrote
# Nothing else of the machine's apt configuration is touched: the newer releases'
# files come through an apt configuration inside the deps folder
# (setup/newer-releases.sh). /etc/apt is checksummed around the remaining steps,
# and a change fails the run.
#
# As the user who ran sudo (so that build/, the deps folder, ~/.vst3 and ~/.vst
# stay theirs), or as root when run as root:
#   setup/10-juce-and-sdks.sh      JUCE, FST and the VST3 SDK into $TILVAR_DEPS_DIR
#   setup/20-vst3-validator.sh     Steinberg's validator, for the host tests
#   build.sh                       the build in build/ and the plug-ins' installation
#
# Idempotent: a second run checks what is there and rebuilds what changed; with a
# complete deps folder it asks the archive nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ccache_dir_given="${CCACHE_DIR:-}"
source "$here/common.sh"

"$here/setup/packages.sh"
"$here/setup/remove-old-apt-entries.sh"

# File names, sizes, modes and times, and the contents of what is readable.
apt_configuration_digest() {
    {
        find /etc/apt -printf '%p %y %s %m %T@\n' | sort
        find /etc/apt -type f -readable -print0 | sort -z | xargs -0 -r sha256sum
    } | sha256sum
}
apt_before="$(apt_configuration_digest)"

invoking_user=""
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    invoking_user="$SUDO_USER"
    for folder in "$repo_root/build" "$TILVAR_DEPS_DIR"; do
        if [ -e "$folder" ] && [ "$(stat -c %U "$folder")" != "$invoking_user" ]; then
            echo "setup: $folder belongs to $(stat -c %U "$folder"), not to $invoking_user, who ran" \
                 "sudo (an earlier run as root?): remove it, or give it to $invoking_user with" \
                 "'sudo chown -R $invoking_user: $folder'" >&2
            exit 1
        fi
    done
fi

# Runs a step as the invoking user, with a fresh HOME and no cache folder of root's.
as_invoking_user() { # command...
    if [ -z "$invoking_user" ]; then
        "$@"
        return
    fi
    local environment=(HOME="$(getent passwd "$invoking_user" | cut -d: -f6)"
                       USER="$invoking_user" LOGNAME="$invoking_user"
                       TILVAR_DEPS_DIR="$TILVAR_DEPS_DIR" TILVAR_SETUP_RUN="$TILVAR_SETUP_RUN")
    if [ -n "$ccache_dir_given" ]; then
        environment+=(CCACHE_DIR="$ccache_dir_given")
    fi
    runuser -u "$invoking_user" -- env -u CCACHE_DIR "${environment[@]}" "$@"
}

# One index update at most for all the steps of this run.
export TILVAR_SETUP_RUN="$$.$(date +%s%N)"
for step in "$here"/setup/[0-9]*.sh; do
    as_invoking_user "$step"
done
as_invoking_user "$here/build.sh"

if [ "$(apt_configuration_digest)" != "$apt_before" ]; then
    echo "setup: the machine's apt configuration (/etc/apt) changed while the setup ran;" \
         "nothing in it may change: compare it with a backup and report this" >&2
    exit 1
fi
