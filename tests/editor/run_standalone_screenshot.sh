#!/usr/bin/env bash
# Opens the standalone application on a private Xvfb screen, takes a screenshot once its editor
# is up, keeps it as a test artefact and checks it with check_editor_screenshot.py.
# Usage: run_standalone_screenshot.sh <standalone app> <resources dir> <artefacts dir>
# Everything it starts is stopped by process id on exit, also on failure.
set -euo pipefail

app="$1"
resources="$2"
artefacts="$3"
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

# Xvfb on a free display number: it reports the number on fd 3 once it accepts connections, or
# exits at once when the number is taken, and then the next one is tried. High numbers, away
# from :0, where JUCE programs without a DISPLAY would otherwise connect.
display=""
for attempt in $(seq 1 20); do
    number=$((100 + (RANDOM % 800)))
    ready="$work/xvfb-ready-$number"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        if [ -s "$ready" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if [ -s "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        started_pids+=("$xvfb_pid")
        display=":$number"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
done
if [ -z "$display" ]; then
    echo "could not start Xvfb"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY="$display"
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
