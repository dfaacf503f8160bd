#!/usr/bin/env bash
# windows_test.sh SCENARIO SOURCE_FOLDER BUILD_FOLDER
#
# The real program's windows on real window systems, driven by a real pointer and keyboard:
#   wayland   headless sway, the program on Qt's Wayland platform: the main window maps with the app id
#             of the menu entry; F10, Right, Down, Down, Enter opens the settings window as a child of
#             the main window (xdg_toplevel.set_parent in WAYLAND_DEBUG), which stays above it and keeps
#             the focus after a click on the main window's caption; the caption drag moves the window
#             through the compositor; a second start's notice has the app id too.
#   xwayland  headless sway, the program on X11 through XWayland: the same windows, and the caption drag,
#             which only the compositor can carry out there (_NET_WM_MOVERESIZE).
#   icewm, openbox
#             Xvfb with that window manager: the caption drag is handed to the manager; the settings
#             window is transient for the main window and stays above it after a click on its caption.
# Everywhere: a drag moves the window by the pointer's way once the move has begun, nothing follows the
# pointer after the release (also when the button goes up at once after the first motion), and a click
# without motion moves nothing.
# sway refuses to run as root: run as root (as CI does), everything runs as the unprivileged user nobody.
set -u
scenario=$1
src=$(realpath -- "$2")
build=$(realpath -- "$3")
# shellcheck source=../lib/desktop.sh
. "$src/tests/lib/desktop.sh"

failures=0
fail() {
    echo "FAIL [$scenario]: $*" >&2
    failures=$((failures + 1))
}
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL [$scenario]: $tool is needed (tools/install-deps.sh)" >&2; exit 1; }
    done
}

case $scenario in
wayland) need sway swaymsg wtype python3 ;;
xwayland) need sway swaymsg wtype python3 Xwayland xdotool xprop ;;
icewm | openbox) need Xvfb "$scenario" xdotool xprop xwininfo ;;
*)
    echo "usage: windows_test.sh wayland|xwayland|icewm|openbox SOURCE_FOLDER BUILD_FOLDER" >&2
    exit 2
    ;;
esac

tmp=$(mktemp -d)
chmod 755 "$tmp"
helpers=() # the window system and its tools
programs=()
cleanup() {
    local p
    for p in "${programs[@]}" "${helpers[@]}"; do
        kill "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# Everything of the session belongs to one user: nobody when this runs as root.
home="$tmp/home"
mkdir -p "$home/run" "$home/program"
chmod 700 "$home/run"
# The user may not reach the build or source folders (a checkout under /root): what it runs is copied.
cp "$build/bin/dialmera" "$build/bin/librasapi32.so" "$src/tests/lib/waylandinput.py" "$home/program/"
as_user=(env -i)
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i)
fi
session_env=(PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0)
session() { "${as_user[@]}" "${session_env[@]}" "$@"; }
# The same in the background; $! is the command itself (setpriv and env hand over their process), so
# that the cleanup ends it and not a shell around it.
spawn() { "${as_user[@]}" "${session_env[@]}" "$@" & }

# The program, with the display variables of the scenario; its standard error in program.err.
start_program() {
    spawn "${display_env[@]}" "$home/program/dialmera" >>"$tmp/program.out" 2>>"${1:-$tmp/program.err}"
    programs+=($!)
    pid=$!
}

# ---- sway (Wayland and XWayland)

width=1024
height=768
start_sway() {
    cat >"$home/sway.conf" <<EOF
output HEADLESS-1 resolution ${width}x${height} position 0 0
xwayland $1
focus_follows_mouse no
EOF
    chmod 644 "$home/sway.conf"
    spawn WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$home/sway.conf" >"$tmp/sway.log" 2>&1
    helpers+=($!)
    wait_for 100 sway_ready || { fail "sway did not start: $(tail -n 5 "$tmp/sway.log")"; return 1; }
    swaysock=$(ls "$home"/run/sway-ipc.*.sock)
    wayland_display=$(cd "$home/run" && ls wayland-* | grep -v lock | head -n 1)
    sway_env=(WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock")
    # The pointer: a virtual one, as a mouse plugged in; its commands go in through a pipe.
    mkfifo "$tmp/pointer"
    chmod 666 "$tmp/pointer"
    # (A shell that becomes the pointer opens the pipe: this one would wait on it.)
    (exec "${as_user[@]}" "${session_env[@]}" "${sway_env[@]}" python3 "$home/program/waylandinput.py" wlr $width $height \
        <"$tmp/pointer" >"$tmp/pointer.out" 2>&1) &
    helpers+=($!)
    exec {pointer_fd}>"$tmp/pointer"
    wait_for 50 grep -q ready "$tmp/pointer.out" || { fail "no virtual pointer: $(cat "$tmp/pointer.out")"; return 1; }
    # A keyboard that stays plugged in: each wtype brings a keyboard of its own, and a client that gets
    # its first keyboard with the first key would miss that key's press.
    spawn "${sway_env[@]}" wtype -s 600000 >/dev/null 2>&1
    helpers+=($!)
}
sway_ready() { compgen -G "$home/run/sway-ipc.*.sock" >/dev/null && compgen -G "$home/run/wayland-*" >/dev/null; }
swaymsg_() { session "${sway_env[@]}" swaymsg "$@"; }
keys() { session "${sway_env[@]}" wtype "$@"; }
# Sends the steps and waits until the compositor has taken them in (the pointer says "ok").
syncs=0
pointer() {
    local line
    for line in "$@"; do
        echo "$line" >&"$pointer_fd"
    done
    echo sync >&"$pointer_fd"
    syncs=$((syncs + 1))
    wait_for 100 synced || fail "the virtual pointer stopped: $(tail -n 2 "$tmp/pointer.out")"
}
synced() { [ "$(grep -c '^ok$' "$tmp/pointer.out")" -ge "$syncs" ]; }

# The program's windows in sway's tree, one line each, in stacking order of the floating windows (the
# last is on top): "ID FOCUSED X Y WIDTH HEIGHT SHELL APP_ID TITLE", X and Y where its surface begins.
tree_windows() {
    swaymsg_ -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
    if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("window")):
        yield node
for n in walk(json.load(sys.stdin)):
    r, w = n["rect"], n["window_rect"]
    app = n.get("app_id") or (n.get("window_properties") or {}).get("class") or "-"
    print(n["id"], int(n["focused"]), r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
          n.get("shell", "-"), app, n.get("name") or "-")
'
}
sway_window() { tree_windows | awk -v t="$1" '{ title = $9; for (i = 10; i <= NF; i++) title = title " " $i } title == t'; }
sway_shown() { [ -n "$(sway_window "$1")" ]; }
sway_gone() { [ -z "$(sway_window "$1")" ]; }

# ---- X11 (Xvfb with a window manager, or sway's XWayland)

# XWayland lets only its own user in: the X tools run as the session's user there.
xtool() {
    if [ "$scenario" = xwayland ]; then session DISPLAY="$DISPLAY" "$@"; else "$@"; fi
}
x_window() { xtool xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
x_shown() { [ -n "$(x_window "$1")" ]; }
# "X Y WIDTH HEIGHT" of window $1 on the screen.
x_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h; else exit 1 }'
}

# ---- The checks, the same on every window system

# Qt says when it hands a move to an X11 window manager: the drag must have gone that way.
x11_log=(QT_LOGGING_RULES=qt.qpa.input.devices=true)
handed_over() {
    [ "$system" = x11 ] || [ "$scenario" = xwayland ] || return 0
    grep -q 'triggered system move or resize via sending _NET_WM_MOVERESIZE' "$tmp/program.err"
}

# The window's "X Y" on the screen, by its title.
position() {
    if [ "$system" = sway ]; then
        sway_window "$1" | awk '{ print $3, $4 }'
    else
        local g
        g=$(x_geometry "$(x_window "$1")") && echo "${g% * *}"
    fi
}
# Real pointer steps: "move X Y", "press", "release", "sleep S" with X and Y on the screen. They return
# once the window system has taken them in; what waits for the program's answer waits for that. A
# "sleep" is the pace of a hand between the steps of a drag, or proves that nothing follows.
steps() {
    if [ "$system" = sway ]; then
        pointer "$@"
        return
    fi
    x11_steps "$@"
}

# The caption drag of the main window, at x+100, y+8 of it. Once the move has begun (the first motion
# hands it over), the window goes the pointer's way: the figures allow the first motion's few pixels.
check_drag() {
    local x0 y0 x1 y1 x2 y2
    read -r x0 y0 < <(position Dialmera) || { fail "the main window is not on the screen"; return; }
    local px=$((x0 + 100)) py=$((y0 + 8))
    # A click without motion moves nothing, neither then nor with the pointer's next way (the sleep proves
    # it).
    steps "move $px $py" press release "move $((px + 60)) $((py + 50))" "sleep 0.3"
    read -r x1 y1 < <(position Dialmera)
    [ "$x1 $y1" = "$x0 $y0" ] || fail "a click on the caption moved the window from $x0,$y0 to $x1,$y1"

    # Press, a few steps with the button held at a hand's pace, release; then the pointer goes on alone.
    steps "move $px $py" press "sleep 0.1" "move $((px + 3)) $((py + 2))" "sleep 0.2" \
        "move $((px + 40)) $((py + 30))" "sleep 0.1" "move $((px + 83)) $((py + 62))" "sleep 0.2" release
    dragged() {
        read -r x1 y1 < <(position Dialmera) && ((x1 - x0 >= 75 && x1 - x0 <= 83 && y1 - y0 >= 55 && y1 - y0 <= 62))
    }
    wait_for 30 dragged || fail "the drag by 83,62 moved the window by $((x1 - x0)),$((y1 - y0)) (from $x0,$y0 to $x1,$y1)"
    # The sleep proves that the window does not follow the pointer any more.
    steps "move $((px + 200)) $((py + 150))" "sleep 0.1" "move $((px + 260)) $((py + 200))" "sleep 0.3"
    read -r x2 y2 < <(position Dialmera)
    [ "$x2 $y2" = "$x1 $y1" ] || fail "after the release the window followed the pointer from $x1,$y1 to $x2,$y2"
    handed_over || fail "the drag was not handed to the window manager (_NET_WM_MOVERESIZE)"

    # The button goes up right after the first motion: nothing follows the pointer afterwards (the sleeps
    # prove it).
    read -r x0 y0 < <(position Dialmera)
    px=$((x0 + 100)) py=$((y0 + 8))
    steps "move $px $py" press "move $((px + 5)) $((py + 4))" release "move $((px + 120)) $((py + 90))" \
        "sleep 0.3" "move $((px + 180)) $((py + 140))" "sleep 0.3"
    read -r x1 y1 < <(position Dialmera)
    steps "move $((px + 60)) $((py + 220))" "sleep 0.3"
    read -r x2 y2 < <(position Dialmera)
    [ "$x2 $y2" = "$x1 $y1" ] || fail "after a quick drag the window followed the pointer from $x1,$y1 to $x2,$y2"
    ((x1 - x0 <= 10 && y1 - y0 <= 10)) || fail "a drag of 5,4 moved the window by $((x1 - x0)),$((y1 - y0))"
}

# F10, Right, Down, Down, Enter in the main window: "Правка", "Настройка".
open_settings() {
    if [ "$system" = sway ]; then
        keys -k F10 -k Right -k Down -k Down -k Return
    else
        xdotool key F10 Right Down Down Return
    fi
}
close_settings() {
    if [ "$system" = sway ]; then keys -k Escape; else xdotool key Escape; fi
}

# ---- Scenarios

run_sway() {
    local mode=$1
    system=sway
    start_sway "$([ "$mode" = xwayland ] && echo enable || echo disable)" || return
    if [ "$mode" = wayland ]; then
        display_env=("${sway_env[@]}" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1)
    else
        # sway hands its XWayland display to what it starts.
        swaymsg_ exec "echo \$DISPLAY >$home/display" >/dev/null
        wait_for 50 test -s "$home/display" || { fail "sway tells no XWayland display"; return; }
        export DISPLAY
        DISPLAY=$(cat "$home/display")
        display_env=("${sway_env[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb "${x11_log[@]}")
    fi
    start_program
    wait_for 150 sway_shown Dialmera || { fail "the main window did not map: $(tail -n 5 "$tmp/program.err")"; return; }
    local main
    main=$(sway_window Dialmera)
    echo "main window: $main"
    if [ "$mode" = wayland ]; then
        [ "$(awk '{ print $7, $8 }' <<<"$main")" = "xdg_shell org.dialmera.Dialmera" ] ||
            fail "the main window is not an xdg_shell window with app id org.dialmera.Dialmera: $main"
    else
        [ "$(awk '{ print $7, $8 }' <<<"$main")" = "xwayland Dialmera" ] ||
            fail "the main window is not an XWayland window of class Dialmera: $main"
    fi

    check_drag

    # The settings window, by the keyboard, as a child of the main window.
    open_settings
    wait_for 50 sway_shown Настройки || { fail "F10, Right, Down, Down, Enter opened no settings window"; return; }
    local settings
    settings=$(sway_window Настройки)
    echo "settings window: $settings"
    if [ "$mode" = wayland ]; then
        # xdg_toplevel@N.set_parent(xdg_toplevel@M): the settings window's parent is the main window's
        # toplevel, the one that took the app id first.
        local main_toplevel parent
        main_toplevel=$(grep -o 'xdg_toplevel@[0-9]*\.set_app_id("org.dialmera.Dialmera")' "$tmp/program.err" |
            head -n 1 | cut -d. -f1)
        parent=$(grep -o 'xdg_toplevel@[0-9]*\.set_parent([^)]*)' "$tmp/program.err" | tail -n 1)
        echo "main toplevel $main_toplevel, $parent"
        [[ $parent == *"set_parent($main_toplevel)" ]] ||
            fail "the settings window's toplevel has no parent (main $main_toplevel, ${parent:-no set_parent})"
    else
        local main_id settings_id
        main_id=$(x_window Dialmera)
        settings_id=$(x_window Настройки)
        xtool xprop -id "$settings_id" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main_id")" ||
            fail "the settings window is not transient for the main window: $(xtool xprop -id "$settings_id" WM_TRANSIENT_FOR)"
    fi
    # A click on the main window's caption, which takes no input while the settings window is open: the
    # settings window ends on top, with the focus.
    main_caption_click
    # Once it is so, the sleep proves that it stays so.
    wait_for 50 sway_order_is "Dialmera(focused=0) Настройки(focused=1) "
    sleep 0.3
    local order
    order=$(sway_order)
    echo "after a click on the main window's caption, bottom to top: $order"
    [ "$order" = "Dialmera(focused=0) Настройки(focused=1) " ] ||
        fail "after a click on the main window's caption the settings window is not on top with the focus: $order"
    swaymsg_ "[con_id=$(sway_window Настройки | awk '{ print $1 }')] focus" >/dev/null
    close_settings
    wait_for 30 sway_gone Настройки || fail "Esc left the settings window open"

    if [ "$mode" = wayland ]; then
        # A second start says so in a notice with the same app id, and ends.
        local second
        start_program "$tmp/second.err"
        second=$pid
        wait_for 100 sway_shown Information || { fail "a second start showed no notice"; return; }
        local notice
        notice=$(sway_window Information)
        echo "second start's notice: $notice"
        [ "$(awk '{ print $8 }' <<<"$notice")" = org.dialmera.Dialmera ] ||
            fail "the second start's notice has not the app id org.dialmera.Dialmera: $notice"
        keys -k Return
        wait_for 50 sway_gone Information || fail "Return left the second start's notice open"
        # A sanitized build looks for leaks as it ends, which on a busy machine takes seconds.
        wait_for 200 gone "$second" || {
            fail "the second start did not end after its notice"
            echo "--- second.err:"
            tail -n 40 "$tmp/second.err"
            local stuck
            for stuck in $second $(pgrep -P "$second"); do
                echo "--- threads of $stuck ($(tr '\0' ' ' <"/proc/$stuck/cmdline" 2>/dev/null)):"
                gdb -p "$stuck" -batch -ex "thread apply all bt 12" 2>/dev/null | grep -e '^#' -e '^Thread'
            done
        }
    fi
}

# The main window and the settings window in sway's stacking, bottom to top, with their focus.
sway_order() {
    tree_windows | awk '{ print $9 "(focused=" $2 ")" }' | grep -e '^Dialmera(' -e '^Настройки(' | tr '\n' ' '
}
sway_order_is() { [ "$(sway_order)" = "$1" ]; }
main_caption_click() {
    local x y
    read -r x y < <(position Dialmera)
    steps "move $((x + 30)) $((y + 8))" press release
}
run_x11() {
    local wm=$1
    system=x11
    # The server's authority file, in a folder the user may enter.
    mkdir -m 755 "$tmp/x"
    start_xvfb "$tmp/x" -screen 0 ${width}x${height}x24 || { fail "no X server of our own"; return; }
    helpers+=("$xvfb_pid")
    local display=$DISPLAY
    # No tray (the window stays on the screen at start) and no taskbar.
    mkdir -p "$home/.icewm"
    printf 'ShowTaskBar=0\nTaskBarEnableSystemTray=0\n' >"$home/.icewm/preferences"
    [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home/.icewm"
    spawn DISPLAY="$display" XAUTHORITY="$XAUTHORITY" "$wm" >"$tmp/wm.log" 2>&1
    helpers+=($!)
    wait_for 100 wm_ready || { fail "$wm did not take the screen: $(tail -n 3 "$tmp/wm.log")"; return; }
    display_env=(DISPLAY="$display" XAUTHORITY="$XAUTHORITY" QT_QPA_PLATFORM=xcb "${x11_log[@]}")
    start_program
    wait_for 150 x_shown Dialmera || { fail "the main window did not map: $(tail -n 5 "$tmp/program.err")"; return; }
    wait_for 50 x_managed Dialmera || fail "$wm did not frame the main window: $(xprop -id "$(x_window Dialmera)")"
    check_drag

    open_settings
    wait_for 50 x_shown Настройки || { fail "F10, Right, Down, Down, Enter opened no settings window"; return; }
    local main_id settings_id
    main_id=$(x_window Dialmera)
    settings_id=$(x_window Настройки)
    xtool xprop -id "$settings_id" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main_id")" ||
        fail "the settings window is not transient for the main window: $(xtool xprop -id "$settings_id" WM_TRANSIENT_FOR)"
    local x y
    read -r x y < <(position Dialmera)
    steps "move $((x + 30)) $((y + 8))" press release
    # The window manager's stacking, bottom to top: the settings window lies above the main window. Once
    # it is so, the sleep proves that it stays so.
    wait_for 50 x_order_is "$main_id $settings_id " "$main_id" "$settings_id"
    sleep 0.3
    local order
    order=$(x_order "$main_id" "$settings_id")
    [ "$order" = "$main_id $settings_id " ] ||
        fail "after a click on the main window's caption the stacking is: $order (main $main_id, settings $settings_id)"
    close_settings
}
# Windows $1 and $2 in the window manager's stacking, bottom to top.
x_order() {
    xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | while read -r w; do
        printf '%d\n' "$w"
    done | grep -x -e "$1" -e "$2" | tr '\n' ' '
}
x_order_is() { [ "$(x_order "$2" "$3")" = "$1" ]; }
# The window titled $1 is managed: in the normal state, in a frame of the window manager's.
x_managed() {
    local props
    props=$(xprop -id "$(x_window "$1")" WM_STATE _NET_FRAME_EXTENTS 2>/dev/null)
    grep -q 'window state: Normal' <<<"$props" && grep -q '^_NET_FRAME_EXTENTS(CARDINAL)' <<<"$props"
}
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

case $scenario in
wayland | xwayland) run_sway "$scenario" ;;
icewm | openbox) run_x11 "$scenario" ;;
esac

if [ "$failures" -ne 0 ]; then
    for f in program.err sway.log wm.log pointer.out; do
        [ -s "$tmp/$f" ] && { echo "--- $f:"; grep -v 'wl_\|xdg_\|zwp_\|wp_\|zxdg_\|zwlr_\|qt_' "$tmp/$f" | tail -n 20; } >&2
    done
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "windows $scenario: pass"
