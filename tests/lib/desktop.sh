# shellcheck shell=bash
# tests/lib/desktop.sh: what the shell tests share to run a desktop of their own. Source it from bash:
#
#   . "$src/tests/lib/desktop.sh"
#
#   wait_for TENTHS COMMAND [ARGUMENT]...
#       Runs COMMAND until it succeeds, for at most TENTHS tenths of a second by the clock (a slow try
#       counts with its time); fails when the time is up. Every wait for something to happen is one of
#       these: a fixed sleep stays only where a test proves that nothing happens.
#   gone PID, alive PID
#       Whether process PID has ended; one that has ended and waits to be reaped counts as ended.
#   start_xvfb FOLDER [XVFB_ARGUMENT]...
#       Starts an X server of the test's own (Xvfb, by default one 1024 x 768 x 24 screen, no TCP, no
#       reset when its last client leaves): the server picks a free display itself (-displayfd), so no
#       number is guessed, and a server of another mount or network namespace that holds a display is
#       passed over. Its authority file holds a fresh cookie: a client without it is refused, so the
#       server that answers is checked to be ours (one of another namespace would not know the cookie).
#       Sets and exports DISPLAY and XAUTHORITY (FOLDER/xauthority, mode 0644 so that a user the test
#       runs a client as may read it once it may enter FOLDER), sets xvfb_pid; the server's log is
#       FOLDER/xvfb.log. Prints why on standard error and fails when the server does not come up.
#   stop_xvfb
#       Ends that server and waits for it.
#   x_own_server
#       Whether DISPLAY is the server start_xvfb started: it answers with XAUTHORITY's cookie and
#       refuses a client without one.
#   x11_steps STEP...
#       Real pointer input on DISPLAY through xdotool, one step each: "move X Y" (screen coordinates),
#       "press", "release" (the left button), "sleep S".

# The machine's uptime in hundredths of a second: a clock that never steps, read without a process.
_desktop_now() {
    local up _
    read -r up _ </proc/uptime
    echo $((10#${up/./}))
}

wait_for() {
    local tenths=$1
    shift
    local deadline=$(($(_desktop_now) + tenths * 10))
    until "$@"; do
        (($(_desktop_now) < deadline)) || return 1
        sleep 0.1
    done
}

gone() { ! kill -0 "$1" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]; }
alive() { ! gone "$1"; }

x_own_server() {
    XAUTHORITY=/dev/null xprop -root -display "$DISPLAY" _XKB_RULES_NAMES >/dev/null 2>&1 && return 1
    xprop -root -display "$DISPLAY" _XKB_RULES_NAMES >/dev/null 2>&1
}

start_xvfb() {
    local folder=$1
    shift
    local tool
    for tool in Xvfb xauth mcookie xprop; do
        command -v "$tool" >/dev/null || {
            echo "start_xvfb: $tool is missing (tools/install-deps.sh test)" >&2
            return 1
        }
    done
    [ $# -gt 0 ] || set -- -screen 0 1024x768x24
    local cookie why
    cookie=$(mcookie)
    # The server reads every cookie of its file, whatever display the entry names: its number is not
    # known before it has chosen.
    rm -f "$folder/xauthority" "$folder/xauthority.server" "$folder/display"
    why=$(umask 077 && xauth -f "$folder/xauthority.server" add :0 . "$cookie" 2>&1) || {
        echo "start_xvfb: xauth could not write $folder/xauthority.server: $why" >&2
        return 1
    }
    # -noreset: a server that resets as its last client leaves can refuse the next one meanwhile.
    Xvfb -displayfd 3 -auth "$folder/xauthority.server" -nolisten tcp -noreset "$@" \
        3>"$folder/display" </dev/null >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    _desktop_displayed() { grep -q '^[0-9][0-9]*$' "$folder/display" 2>/dev/null || gone "$xvfb_pid"; }
    if ! wait_for 300 _desktop_displayed || gone "$xvfb_pid"; then
        echo "start_xvfb: Xvfb did not come up: $(tail -n 5 "$folder/xvfb.log")" >&2
        stop_xvfb
        return 1
    fi
    DISPLAY=":$(cat "$folder/display")"
    export DISPLAY
    export XAUTHORITY="$folder/xauthority"
    why=$(xauth -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" 2>&1 && chmod 644 "$XAUTHORITY" 2>&1) || {
        echo "start_xvfb: xauth could not write $XAUTHORITY: $why" >&2
        stop_xvfb
        return 1
    }
    if ! x_own_server; then
        echo "start_xvfb: display $DISPLAY is not the Xvfb started here (process $xvfb_pid)" >&2
        stop_xvfb
        return 1
    fi
}

stop_xvfb() {
    [ -n "${xvfb_pid:-}" ] || return 0
    kill "$xvfb_pid" 2>/dev/null
    wait_for 100 gone "$xvfb_pid" || kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

x11_steps() {
    local step
    for step in "$@"; do
        set -- $step
        case $1 in
        move) xdotool mousemove "$2" "$3" ;;
        press) xdotool mousedown 1 ;;
        release) xdotool mouseup 1 ;;
        sleep) sleep "$2" ;;
        esac
    done
}
