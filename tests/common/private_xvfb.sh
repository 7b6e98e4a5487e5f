# Sourced by the test scripts. start_private_xvfb TOOL WORK_DIR starts
# tilvar_private_xvfb (TOOL), which runs Xvfb on a free display as the editor
# tests do, waits until the server accepts connections and exports DISPLAY.
# It sets private_xvfb_pid: stopping that process (by its id) stops the server.
start_private_xvfb() {
    local tool="$1" work="$2"
    "$tool" >"$work/xvfb-display" 2>"$work/xvfb.log" &
    private_xvfb_pid=$!
    for _ in $(seq 1 300); do
        [ -s "$work/xvfb-display" ] && break
        kill -0 "$private_xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/xvfb-display" ]; then
        kill "$private_xvfb_pid" 2>/dev/null
        wait "$private_xvfb_pid" 2>/dev/null
        echo "could not start Xvfb"
        cat "$work/xvfb.log"
        return 1
    fi
    DISPLAY="$(head -n 1 "$work/xvfb-display")"
    export DISPLAY
}
