#!/usr/bin/env bash
# Earlier versions of scripts/setup.sh added trixie and sid to the machine's own
# apt sources, pinned at priority 1, so that every apt-get update fetched their
# indexes too. Those two files carry the project's name; this removes them and
# the index files that only they used, and leaves everything else in /etc/apt
# alone. Nothing to do (and no root needed) on a machine without them.
set -euo pipefail

present=()
for old in /etc/apt/sources.list.d/tilvarospen-newer.sources /etc/apt/preferences.d/tilvarospen-newer; do
    if [ -e "$old" ]; then
        present+=("$old")
    fi
done
if [ ${#present[@]} = 0 ]; then
    exit 0
fi
if [ "$(id -u)" != 0 ]; then
    echo "setup: ${present[*]} were written by an earlier version of this setup and must go:" \
         "run scripts/setup.sh once with sudo (or as root)" >&2
    exit 1
fi

# The lists folder holds one file per index and one Release file per suite; the
# ones no remaining source refers to are left over. (apt-get update would remove
# them as well, but it need not run for that.)
index_files() { apt-get indextargets --format '$(FILENAME)' | sort -u; }
suite_prefixes() { sed -n 's/^\(.*_dists_[^_]*_\).*/\1/p' | sort -u; }

before="$(index_files)"
rm -f "${present[@]}"
echo "Removed ${present[*]} (written by an earlier version of this setup)"
after="$(index_files)"

comm -23 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | while read -r file; do
    rm -f "$file"
done
comm -23 <(printf '%s\n' "$before" | suite_prefixes) <(printf '%s\n' "$after" | suite_prefixes) \
    | while read -r prefix; do
        rm -f "${prefix}InRelease" "${prefix}Release" "${prefix}Release.gpg"
    done
