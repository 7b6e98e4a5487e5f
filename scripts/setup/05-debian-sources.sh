#!/usr/bin/env bash
# JUCE 8, the VST 2.4 interface headers (FST) and the VST3 SDK are packaged only
# in Debian releases after bookworm. They are taken as source packages or as
# architecture-independent archives that are unpacked, never installed: the
# newer releases' binary indexes are pinned at priority 1 so that apt never
# upgrades or installs a bookworm package from them.
set -euo pipefail

sources=/etc/apt/sources.list.d/tilvarospen-newer.sources
pin=/etc/apt/preferences.d/tilvarospen-newer

read -r -d '' want_sources <<'SRC' || true
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC

read -r -d '' want_pin <<'PIN' || true
Package: *
Pin: release n=trixie
Pin-Priority: 1

Package: *
Pin: release n=sid
Pin-Priority: 1
PIN

changed=0
if [ "$(cat "$pin" 2>/dev/null)" != "$want_pin" ]; then
    printf '%s\n' "$want_pin" > "$pin"
    changed=1
fi
if [ "$(cat "$sources" 2>/dev/null)" != "$want_sources" ]; then
    printf '%s\n' "$want_sources" > "$sources"
    changed=1
fi
# The source index of trixie must be present for apt-get source.
if [ "$changed" = 1 ] || ! ls /var/lib/apt/lists/*trixie*Sources* >/dev/null 2>&1; then
    apt-get update
fi
