#!/usr/bin/env bash
# A new user's first setup, then the second one, on this machine: clones the checkout's
# HEAD into a scratch folder and runs its scripts/setup.sh there with an empty deps folder,
# an empty compiler cache and a scratch home, then runs it again without any network (with
# a complete deps folder it must not need the archive), and checks that /etc/apt is
# byte-identical before, between and after. Not part of CTest: it needs root, the network
# and the time of a full build. Pin it to cores with taskset to time a smaller machine.
#   tests/setup/fresh_setup_twice.sh [scratch folder]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="${1:-$(mktemp -d /tmp/tilvar-fresh-setup.XXXXXX)}"

git clone -q --branch "$(git -C "$repo_root" rev-parse --abbrev-ref HEAD)" "$repo_root" "$scratch/clone"
mkdir -p "$scratch/home"
export TILVAR_DEPS_DIR="$scratch/deps" CCACHE_DIR="$scratch/ccache" HOME="$scratch/home"

apt_snapshot() { # file
    (
        cd /etc/apt
        find . -printf '%p %y %s %m %T@\n' | sort
        find . -type f -print0 | sort -z | xargs -0 -r sha256sum
    ) > "$1"
}

apt_snapshot "$scratch/apt-before"
SECONDS=0
"$scratch/clone/scripts/setup.sh" > "$scratch/first.log" 2>&1 || { tail -n 30 "$scratch/first.log"; exit 1; }
first=$SECONDS
apt_snapshot "$scratch/apt-after-first"

SECONDS=0
unshare --net "$scratch/clone/scripts/setup.sh" > "$scratch/second.log" 2>&1 \
    || { tail -n 30 "$scratch/second.log"; echo "the second run failed without network"; exit 1; }
second=$SECONDS
apt_snapshot "$scratch/apt-after-second"

cmp -s "$scratch/apt-before" "$scratch/apt-after-first" || { echo "/etc/apt changed in the first run"; exit 1; }
cmp -s "$scratch/apt-before" "$scratch/apt-after-second" || { echo "/etc/apt changed in the second run"; exit 1; }
grep -E '^(Taking|VST3 validator .* installed)' "$scratch/first.log" || true
echo "First run ${first} s, second run without network ${second} s; /etc/apt unchanged. Logs in $scratch"
