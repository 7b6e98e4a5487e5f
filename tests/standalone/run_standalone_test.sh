#!/usr/bin/env bash
# End-to-end test of the standalone application, as a user runs it: audio
# from and to a JACK server, the window on a screen, the state kept in the
# settings file between runs.
#
#   run_standalone_test.sh STANDALONE_PROGRAM TOOLS_DIR XVFB_TOOL
#
# TOOLS_DIR holds tilvar_jack_probe, tilvar_analyse_recording, tilvar_settings;
# XVFB_TOOL is tilvar_private_xvfb.
# Starts its own Xvfb (a free display, as the editor tests do) and JACK server (dummy backend,
# 48 kHz, 1024-sample periods, a name of its own), with HOME in a fresh
# folder so the settings file ($HOME/.config/TilvarOspen.settings) is the
# test's alone. Stops everything it started, by process id, also on failure.
#
# Three runs of the program:
#   1. settings with "Taste" 0: the returned audio equals the played audio
#      exactly (no dropout, fixed latency); closing the window saves "Taste" 0.
#   2. no saved state (default "Taste" 45): the returned audio is the input
#      plus the engine's wet signal; a drag on the knob changes "Taste", and
#      closing the window saves the new value.
#   3. the same settings again: the audio matches the engine at the saved
#      value, so the state was restored, and closing saves that value again.
#   4.-6. settings that once kept the program from starting at every start
#      (a state with a negative size, a state nested 100,000 elements deep,
#      a settings file nested as deep): it starts at the default "Taste" 45,
#      plays (4 and 5; 6 has no audio set-up left to play with) and saves a
#      valid state when its window is closed.
# The audio decides: the server's xrun count is printed, not checked. It
# counts cycles the dummy clock started late, which a busy machine causes;
# in synchronous mode they delay the audio and lose none, and a lost, repeated
# or shifted sample fails the audio checks.
set -uo pipefail

app="$1"
tools="$2"
probe="$tools/tilvar_jack_probe"
analyse="$tools/tilvar_analyse_recording"
settings_tool="$tools/tilvar_settings"
xvfb_tool="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../common/private_xvfb.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tilvar-standalone.XXXXXX")"
export HOME="$work/home"
mkdir -p "$HOME"
settings="$HOME/.config/TilvarOspen.settings"
export JACK_DEFAULT_SERVER="tilvar-standalone-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1

# JUCE's standalone window: the title bar is JUCE's own (26 pixels, a
# 1-pixel border as the window is not resizable), the editor below it.
readonly title_bar=26 border=1 editor_width=1000 editor_height=651
readonly knob_centre_x=$((border + 400 + 100)) knob_centre_y=$((border + title_bar + 256 + 100))
readonly knob_drag_pixels=40

xvfb_pid="" jackd_pid="" app_pid="" failures=0

stop_pid() {
    local pid="$1" name="$2"
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "cleanup: $name ($pid) ignored SIGTERM, killing it"
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
}

cleanup() {
    stop_pid "$app_pid" standalone
    stop_pid "$jackd_pid" jackd
    stop_pid "$xvfb_pid" Xvfb
    if [ "$failures" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "logs and recordings kept in $work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

abort() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log") (last lines)"; tail -n 20 "$log"; }
    done
    exit 1
}

# Runs a check, counting its failure without stopping the test.
check() {
    "$@" || fail "$(basename "$1") ${*:2}"
}

start_servers() {
    start_private_xvfb "$xvfb_tool" "$work" || abort "Xvfb did not start"
    xvfb_pid="$private_xvfb_pid"

    # The dummy backend keeps no hardware deadline. In synchronous mode (-S)
    # the server waits for every client to finish its cycle (up to the 2 s
    # client timeout) before it goes on, so a busy machine delays cycles
    # instead of dropping audio. Real-time scheduling (-R) and periods of 1024
    # samples (21 ms) keep the printed xrun count low; nothing depends on it.
    jackd -n "$JACK_DEFAULT_SERVER" -R -S -t 2000 -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 10 >/dev/null 2>&1 || abort "JACK server $JACK_DEFAULT_SERVER did not start"
    echo "servers: Xvfb on display $DISPLAY, JACK server \"$JACK_DEFAULT_SERVER\" (dummy, realtime, synchronous, 48000 Hz, period 1024)"
}

window=""
start_app() {
    local run="$1"
    "$app" >"$work/app-$run.log" 2>&1 &
    app_pid=$!
    # Polled rather than "search --sync": JUCE makes and drops short-lived
    # windows while it starts, and xdotool gives up on a window that vanishes
    # while it looks at it. The window counts once it holds the editor.
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^TilvarOspen$' 2>/dev/null | head -n 1)"
        if [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" \
            && [ "${WIDTH:-0}" -ge "$editor_width" ] && [ "${HEIGHT:-0}" -ge "$editor_height" ]; then
            break
        fi
        window=""
        kill -0 "$app_pid" 2>/dev/null || abort "run $run: the standalone exited while starting"
        sleep 0.1
    done
    [ -n "$window" ] || abort "run $run: the standalone's window did not appear"
    echo "run $run: standalone $app_pid, window $window at $X,$Y size ${WIDTH}x$HEIGHT, JACK ports: $(jack_lsp | grep '^TilvarOspen:' | tr '\n' ' ')"
}

# Closes the window with its close button, as a user does; JUCE then saves
# the effect's state and the audio set-up into the settings file and quits.
quit_app() {
    local run="$1"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local button_width=$((title_bar - title_bar / 8))
    local close_x=$((WIDTH - border - button_width / 4 - button_width / 2)) close_y=$((border + title_bar / 2))
    xdotool mousemove --window "$window" "$close_x" "$close_y" click 1
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        fail "run $run: the standalone did not quit when its close button was clicked"
        stop_pid "$app_pid" standalone
    else
        wait "$app_pid"
        local status=$?
        [ "$status" -eq 0 ] || fail "run $run: the standalone exited with status $status"
        echo "run $run: window closed, standalone exited with status $status"
    fi
    app_pid=""
}

# Starts the standalone, plays the test signal through it and checks what
# comes back, with the settings file as it is now.
play() {
    local run="$1" taste="$2"
    start_app "$run"
    "$probe" --out "$work/run-$run.rec" --signal-ms 2000 || abort "run $run: the JACK probe failed"
    "$analyse" "$work/run-$run.rec" --taste "$taste" || fail "run $run: the audio check failed"
}

drag_knob() {
    local run="$1"
    xdotool mousemove --window "$window" "$knob_centre_x" "$knob_centre_y" mousedown 1
    for step in $(seq 1 10); do
        sleep 0.03
        xdotool mousemove --window "$window" "$knob_centre_x" $((knob_centre_y - knob_drag_pixels * step / 10))
    done
    xdotool mouseup 1
    sleep 0.3
    echo "run $run: dragged the knob $knob_drag_pixels pixels up"
}

start_servers

echo "=== run 1: saved \"Taste\" 0, the dry signal must pass untouched"
"$settings_tool" write "$settings" --taste 0.0
play 1 0.0
quit_app 1
check "$settings_tool" show "$settings" --expect-taste 0.0

echo "=== run 2: no saved state, default \"Taste\" 45; then the knob is turned"
"$settings_tool" write "$settings"
play 2 45.0
drag_knob 2
quit_app 2
check "$settings_tool" show "$settings"
dragged="$("$settings_tool" taste "$settings")" || abort "run 2: no valid \"Taste\" saved"
echo "run 2: the knob left \"Taste\" at $dragged"
[ "$dragged" != "45.0" ] || fail "run 2: dragging the knob did not change \"Taste\""

echo "=== run 3: the settings file as run 2 left it; \"Taste\" $dragged must be restored"
play 3 "$dragged"
quit_app 3
check "$settings_tool" show "$settings" --expect-taste "$dragged"

echo "=== run 4: a saved state whose size is negative; the default \"Taste\" 45 must play"
"$settings_tool" write "$settings" --hostile negative-size-state
play 4 45.0
quit_app 4
check "$settings_tool" show "$settings" --expect-taste 45.0

echo "=== run 5: a saved state nested 100,000 elements deep; the default \"Taste\" 45 must play"
"$settings_tool" write "$settings" --hostile nested-state
play 5 45.0
quit_app 5
check "$settings_tool" show "$settings" --expect-taste 45.0

echo "=== run 6: the settings file nested 100,000 elements deep; it is unreadable, so the program starts afresh"
"$settings_tool" write "$settings" --hostile nested-settings
start_app 6
quit_app 6
check "$settings_tool" show "$settings" --expect-taste 45.0

echo "=== run 7: a saved state whose \"Taste\" has two values behind an unquoted attribute; it cannot be read, so the default \"Taste\" 45 must play and be saved"
"$settings_tool" write "$settings" --hostile repeated-value-behind-unquoted
play 7 45.0
quit_app 7
check "$settings_tool" show "$settings" --expect-taste 45.0

if [ "$failures" -eq 0 ]; then
    echo "standalone end-to-end: all checks passed"
    exit 0
fi
echo "standalone end-to-end: $failures check(s) failed"
exit 1
