#!/usr/bin/env bash
# Opens the standalone application on a private Xvfb screen, takes a screenshot once its editor
# is up, keeps it as a test artefact and checks it with check_editor_screenshot.py.
# Usage: run_standalone_screenshot.sh <standalone app> <resources dir> <artefacts dir> <tilvar_private_xvfb>
# Everything it starts is stopped by process id on exit, also on failure.
set -euo pipefail

app="$1"
resources="$2"
artefacts="$3"
xvfb_tool="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
startup_timeout_s=30

work="$(mktemp -d /tmp/tilvar-editor-screenshot.XXXXXX)"
started_pids=()

cleanup() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        kill "${started_pids[i]}" 2>/dev/null || true
        wait "${started_pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb on a free display, started the way the editor tests start theirs.
source "$here/../common/private_xvfb.sh"
start_private_xvfb "$xvfb_tool" "$work" || exit 1
started_pids+=("$private_xvfb_pid")
echo "Xvfb on $DISPLAY"

# A fresh home, so the shell's settings file starts empty ("Taste" at its default) and the
# user's own is never touched; no JACK server is started for it.
mkdir -p "$work/home"
HOME="$work/home" JACK_NO_START_SERVER=1 "$app" >"$work/app.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")

mkdir -p "$artefacts"
shot="$artefacts/standalone-editor.png"
rm -f "$shot"

# Retried until the editor is on screen and, should a shot catch a frame half drawn, until
# two shots in a row fail.
status=2
failed_shots=0
deadline=$((SECONDS + startup_timeout_s))
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 1
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the standalone application exited early"; cat "$work/app.log"; exit 1
    fi
    import -window root "$shot"
    status=0
    python3 "$here/check_editor_screenshot.py" "$shot" "$resources" || status=$?
    if [ "$status" -eq 0 ]; then break; fi
    if [ "$status" -eq 1 ]; then
        failed_shots=$((failed_shots + 1))
        if [ "$failed_shots" -ge 2 ]; then break; fi
    fi
done

if [ "$status" -eq 2 ]; then
    echo "the editor did not appear within ${startup_timeout_s} s"; cat "$work/app.log"
fi
echo "screenshot: $shot"
exit "$status"
