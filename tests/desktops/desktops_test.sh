#!/usr/bin/env bash
# desktops_test.sh DESKTOP SOURCE_FOLDER BUILD_FOLDER
#
# The installed program on a real desktop shell, headless, driven by real input, one shell session serving
# every check:
#   gnome   GNOME Shell (Wayland, --headless --virtual-monitor) with the AppIndicator extension; the input,
#           the stacking and the tray icons' places through a small extension of the tests' own
#           (tests/desktops/gnome), which speaks to the shell's own seat and windows.
#   plasma  KDE Plasma: KWin (Wayland, --virtual), kded5 (the StatusNotifierWatcher) and plasmashell (the
#           tray's host); input through KWin's fake input, the stacking from a KWin script.
#   sway    sway (Wayland) with swaybar's tray; a virtual pointer, the stacking from swaymsg -t get_tree.
#   icewm   Xvfb with icewm and its taskbar's tray (XEmbed); xdotool, the stacking from the window
#           manager's _NET_CLIENT_LIST_STACKING.
# The checks, in this order:
#   start     with a tray there, the window goes to the tray at start;
#   open      the window comes from the tray (a real double click on GNOME's icon and on icewm's, the
#             host's activation elsewhere);
#   modal     the About window and the settings window, opened by clicks in the main window's menus, stay
#             on top with the focus after a real click on the main window, and take clicks: About's "ОК"
#             and the settings window's "Отмена" close them, and the main window's menu opens the next one;
#   drag      a press on the caption, one motion of 100, 100 and the release move the window the whole way;
#   place     the window hidden to the tray and opened from it again: where it comes back is printed; on X11,
#             where a program places its windows, it must be where it was hidden;
#   restart   the tray goes and comes back 5 times (GNOME: the extension disabled and enabled; Plasma:
#             plasmashell killed and started again while kded5 stays; sway: swaybar killed and started; icewm:
#             the window manager, which holds the tray, killed and started): the window hidden in it is on
#             the screen within 5 s each time, and back in the tray once the tray holds the icon again;
#   late      the program started without a tray: its window stays, and goes to the tray that comes later.
# The rounds' times are printed. The shell and everything of the session run as an unprivileged user
# (nobody) when this runs as root. A shell that cannot start skips the test (exit 77) with a line saying why.
set -u
# DESKTOPS_TEST_TRACE=FILE: every line run, with its time, into FILE.DESKTOP.
if [ -n "${DESKTOPS_TEST_TRACE:-}" ]; then
    exec 9>>"$DESKTOPS_TEST_TRACE.$1"
    BASH_XTRACEFD=9
    PS4='+ $EPOCHREALTIME '
    set -x
fi
desktop=$1
src=$(realpath -- "$2")
build=$(realpath -- "$3")
here="$src/tests/desktops"
# shellcheck source=../lib/desktop.sh
. "$src/tests/lib/desktop.sh"

failures=0
fail() {
    echo "FAIL [$desktop]: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "SKIP [$desktop]: $*"
    exit 77
}
# The shell itself missing skips the test; a tool of the test's own missing fails it.
need_shell() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh test)"
    done
}
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL [$desktop]: $tool is needed (tools/install-deps.sh test)" >&2; exit 1; }
    done
}

need gdbus dbus-daemon python3 setpriv
case $desktop in
gnome) need_shell gnome-shell gnome-extensions gsettings ;;
plasma) need_shell kwin_wayland kded5 plasmashell ;;
sway) need_shell sway swaymsg swaybar wtype ;;
icewm)
    need_shell Xvfb icewm
    need xdotool xprop xwininfo
    ;;
*)
    echo "usage: desktops_test.sh gnome|plasma|sway|icewm SOURCE_FOLDER BUILD_FOLDER" >&2
    exit 2
    ;;
esac

tmp=$(mktemp -d)
chmod 755 "$tmp"
home="$tmp/home"
run="$home/run"
mkdir -p "$home" "$run"
chmod 700 "$run"

# Everything of the session belongs to one user, and is found again by its HOME, which is this test's
# alone: the session's own daemons (started by the bus or the shell) are ended with it.
uid=$(id -u)
as_user=(env -i)
if [ "$uid" -eq 0 ]; then
    uid=65534
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i)
    chown -R 65534:65534 "$home"
fi
session_env=(PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$run" LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0)
session_procs() {
    local p
    for p in $(pgrep -u "$uid" 2>/dev/null); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "HOME=$home" && echo "$p"
    done
}
cleanup() {
    local p round
    for round in 1 2 3; do
        for p in $(session_procs); do
            kill "$([ "$round" = 3 ] && echo -KILL || echo -TERM)" "$p" 2>/dev/null
        done
        [ -z "$(session_procs)" ] && break
        sleep 0.5
    done
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    # DESKTOPS_TEST_KEEP=1 keeps the session's logs for a look.
    [ "${DESKTOPS_TEST_KEEP:-}" = 1 ] && echo "kept: $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

session() { "${as_user[@]}" "${session_env[@]}" "$@"; }
# The same in the background; $! is the command itself (setpriv and env hand over their process).
spawn() { "${as_user[@]}" "${session_env[@]}" "$@" & }

# The rounds' times, in milliseconds.
now_ms() { date +%s%3N; }

# The session bus, the user's own.
bus=$(session dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    { echo "FAIL [$desktop]: no session bus: $bus" >&2; exit 1; }
bus=$(head -n 1 <<<"$bus")
session_env+=(DBUS_SESSION_BUS_ADDRESS="$bus")
dbus_call() { session gdbus call --session "$@" 2>/dev/null; }
has_name() {
    dbus_call -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
names() { dbus_call -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.ListNames | grep -o "'[^']*'" | tr -d "'"; }

# The program, installed as a user installs it: the menu entry names it, so that the desktops match its
# windows to it (the app id) and show its icon.
if ! env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$run" bash "$src/tools/install.sh" install "$build" \
    >"$tmp/install.out" 2>&1; then
    echo "FAIL [$desktop]: install failed: $(cat "$tmp/install.out")" >&2
    exit 1
fi
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"
program_pid=""
start_program() {
    spawn "${display_env[@]}" "$home/.local/bin/dialmera" >>"$tmp/program.out" 2>>"$tmp/program.err"
    program_pid=$!
}
# Ends process $1 with SIGTERM, waiting up to $2 tenths of a second; a process that stays is killed, and
# fails the check named $3.
end_process() {
    kill -TERM "$1" 2>/dev/null
    if ! wait_for "$2" gone "$1"; then
        fail "$3: process $1 did not end within $(($2 / 10)) s of SIGTERM"
        kill -KILL "$1" 2>/dev/null
    fi
    wait "$1" 2>/dev/null
}
stop_program() {
    alive "$program_pid" || fail "the program ended before its time: $(tail -n 5 "$tmp/program.err")"
    end_process "$program_pid" 100 "stop"
    program_pid=""
}

# ---- The StatusNotifierItem side, as the hosts see it

watcher=org.kde.StatusNotifierWatcher
registered_items() {
    dbus_call -d $watcher -o /StatusNotifierWatcher -m org.freedesktop.DBus.Properties.Get $watcher \
        RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"
}
# The program's item, "SERVICE PATH", from the watcher's entry in whichever form it has.
our_item() {
    local entry service path
    for entry in $(registered_items); do
        service=${entry%%[/@]*}
        path=${entry#"$service"}
        path=${path#@}
        [ -n "$path" ] || path=/StatusNotifierItem
        if dbus_call -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Id |
            grep -q "'Dialmera'"; then
            echo "$service $path"
            return 0
        fi
    done
    return 1
}
# What a host does at a click on the icon.
activate_item() {
    local service path
    read -r service path < <(our_item) || return 1
    dbus_call -d "$service" -o "$path" -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}
host_name_there() { names | grep -q '^org\.\(kde\|freedesktop\)\.StatusNotifierHost-'; }

# ---- Each desktop: start, input, its windows, its tray
#
# windows    the program's windows, bottom to top, one "TITLE|FOCUSED|X|Y|WIDTH|HEIGHT" line each
# steps      pointer steps: "move X Y", "press", "release", "sleep S" (screen coordinates)
# key_escape Esc
# tray_there the tray holds the program's icon
# tray_stop / tray_start

width=1280
height=800
windows_json() { # JSON list on standard input, each with title, focused, x, y, width, height, class
    python3 -c '
import json, sys
for w in json.load(sys.stdin):
    if w.get("class") in ("Dialmera", "org.dialmera.Dialmera"):
        print("%s|%d|%d|%d|%d|%d" % (w["title"], w["focused"], w["x"], w["y"], w["width"], w["height"]))
'
}

# -- GNOME

gnome_test() { dbus_call -d org.dialmera.DesktopTest -o /org/dialmera/DesktopTest -m "org.dialmera.DesktopTest.$@"; }
gnome_unwrap() { python3 -c 'import ast, sys; print(ast.literal_eval(sys.stdin.read())[0])'; }
start_gnome() {
    local ext="$home/.local/share/gnome-shell/extensions/desktop-test@dialmera.example.org"
    mkdir -p "$ext"
    cp "$here/gnome/metadata.json" "$here/gnome/extension.js" "$ext/"
    [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home/.local/share/gnome-shell"
    # Without a system bus the shell stops at logind: a second bus of the user's stands for it.
    local system_bus
    system_bus=$(session dbus-daemon --session --fork --print-address=1 --print-pid=1 | head -n 1)
    session gsettings set org.gnome.shell enabled-extensions \
        "['ubuntu-appindicators@ubuntu.com', 'desktop-test@dialmera.example.org']"
    spawn DBUS_SYSTEM_BUS_ADDRESS="$system_bus" gnome-shell --wayland --headless --no-x11 \
        --virtual-monitor ${width}x${height} --wayland-display=wayland-g >"$tmp/shell.log" 2>&1
    wait_for 300 has_name org.dialmera.DesktopTest ||
        skip "GNOME Shell did not start with the tests' extension: $(grep -v '^$' "$tmp/shell.log" | tail -n 3)"
    wait_for 100 has_name $watcher || skip "the AppIndicator extension gave no StatusNotifierWatcher"
    display_env=(WAYLAND_DISPLAY=wayland-g QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland)
    # The shell starts in its overview; Esc leaves it, as a user would.
    sleep 1
    gnome_test Key 1 >/dev/null
    sleep 0.5
}
gnome_windows() {
    gnome_test Windows | gnome_unwrap | python3 -c '
import json, sys
print(json.dumps([{"title": w["title"], "focused": w["focused"], "x": w["x"], "y": w["y"], "width": w["width"],
                   "height": w["height"], "class": w["wmClass"]} for w in json.load(sys.stdin)
                  if not w["minimized"] and not w["hidden"]]))' | windows_json
}
gnome_steps() {
    local step
    for step in "$@"; do
        set -- $step
        case $1 in
        move) gnome_test Move "$2.0" "$3.0" >/dev/null ;;
        press) gnome_test Button true >/dev/null ;;
        release) gnome_test Button false >/dev/null ;;
        sleep) sleep "$2" ;;
        esac
    done
    sleep 0.3 # for the program to answer
}
gnome_key_escape() { gnome_test Key 1 >/dev/null; }
# Our icon in the top bar: "X Y WIDTH HEIGHT".
gnome_icon() {
    local service path
    read -r service path < <(our_item) || return 1
    gnome_test TrayIcons | gnome_unwrap | python3 -c '
import json, sys
for i in json.load(sys.stdin):
    if i["id"].split("@")[0].split("/")[0] == sys.argv[1] or i["id"] == sys.argv[1] + "@" + sys.argv[2]:
        print(int(i["x"]), int(i["y"]), int(i["width"]), int(i["height"]))
        sys.exit(0)
sys.exit(1)' "$service" "$path"
}
gnome_tray_there() { gnome_icon >/dev/null; }
gnome_tray_stop() { session gnome-extensions disable ubuntu-appindicators@ubuntu.com; }
gnome_tray_start() { session gnome-extensions enable ubuntu-appindicators@ubuntu.com; }
# A real double click on the icon in the top bar.
gnome_open() {
    local x y w h
    read -r x y w h < <(gnome_icon) || return 1
    gnome_steps "move $((x + w / 2)) $((y + h / 2))" press release "sleep 0.05" press release
}

# -- Plasma

# What a Plasma session tells its programs: Qt takes its KDE platform theme then.
kde_env=(XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
    QT_QPA_PLATFORM=wayland)
start_plasma() {
    # The installed kwin_wayland carries a file capability, which an unprivileged user in a container may
    # not take up: a copy without it runs.
    mkdir -p "$home/kwin"
    cp /usr/bin/kwin_wayland "$home/kwin/"
    [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home/kwin"
    spawn KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting.debug=true" \
        "$home/kwin/kwin_wayland" --virtual --width $width --height $height --socket wayland-k \
        --no-lockscreen --no-kactivities >"$tmp/kwin.log" 2>&1
    wait_for 200 has_name org.kde.KWin || skip "KWin did not start: $(tail -n 3 "$tmp/kwin.log")"
    display_env=(WAYLAND_DISPLAY=wayland-k "${kde_env[@]}")
    start_input kde
    # The activities, without which plasmashell does not load.
    local activities
    activities=$(compgen -G "/usr/lib/*/libexec/kactivitymanagerd" | head -n 1)
    [ -n "$activities" ] || skip "kactivitymanagerd is not installed (package kactivitymanagerd)"
    spawn "${display_env[@]}" "$activities" >"$tmp/activities.log" 2>&1
    wait_for 100 has_name org.kde.ActivityManager || skip "kactivitymanagerd did not start: $(tail -n 3 "$tmp/activities.log")"
    kded_start || skip "kded5 gave no StatusNotifierWatcher: $(tail -n 3 "$tmp/kded.log")"
    plasma_tray_start || skip "plasmashell did not start: $(tail -n 3 "$tmp/plasma.log")"
    cat >"$home/stacking.js" <<'EOF'
var clients = workspace.clientList();
clients.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
var list = [];
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i], g = c.frameGeometry;
    list.push({title: c.caption, focused: c.active, x: g.x, y: g.y, width: g.width, height: g.height,
               class: String(c.resourceClass), minimized: c.minimized});
}
print("STACKING-NUMBER " + JSON.stringify(list));
EOF
}
plasma_windows() {
    # Called in subshells too: a number of its own from the clock.
    local scripts script line
    scripts=$(date +%s%N)
    script="$home/stacking-$scripts.js"
    sed "s/NUMBER/$scripts/" "$home/stacking.js" >"$script"
    chmod 644 "$script"
    dbus_call -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript "$script" "stacking$scripts" \
        >/dev/null
    dbus_call -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.start >/dev/null
    wait_for 30 grep -q "STACKING-$scripts " "$tmp/kwin.log"
    dbus_call -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.unloadScript "stacking$scripts" >/dev/null
    rm -f "$script"
    line=$(grep -a -o "STACKING-$scripts .*" "$tmp/kwin.log" | head -n 1)
    python3 -c '
import json, sys
print(json.dumps([w for w in json.loads(sys.argv[1]) if not w["minimized"]]))' "${line#* }" | windows_json
}
plasma_key_escape() { input "key 1"; }
plasma_tray_there() { host_name_there && our_item >/dev/null; }
plasmashell_pid=""
plasma_tray_stop() {
    kill "$plasmashell_pid" 2>/dev/null
    wait "$plasmashell_pid" 2>/dev/null
    wait_for 50 eval '! host_name_there'
}
plasma_tray_start() {
    spawn "${display_env[@]}" plasmashell >>"$tmp/plasma.log" 2>&1
    plasmashell_pid=$!
    wait_for 300 host_name_there
}
plasma_open() { activate_item; }
kded_pid=""
kded_start() {
    spawn "${display_env[@]}" kded5 >>"$tmp/kded.log" 2>&1
    kded_pid=$!
    wait_for 200 has_name $watcher
}
# At a login kded5 (the watcher) and plasmashell (the host) come up together, after the programs started
# at login, and go together at a logout.
plasma_tray_stop_all() {
    plasma_tray_stop
    kill "$kded_pid" 2>/dev/null
    wait "$kded_pid" 2>/dev/null
    wait_for 50 eval '! has_name $watcher'
}
plasma_tray_start_all() {
    kded_start && plasma_tray_start
}

# -- sway

start_sway() {
    cat >"$home/sway.conf" <<EOF
output HEADLESS-1 resolution ${width}x${height} position 0 0
xwayland disable
focus_follows_mouse no
bar {
    id tray
    position top
    status_command none
    tray_output *
}
EOF
    chmod 644 "$home/sway.conf"
    spawn WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/sway.conf" \
        >"$tmp/sway.log" 2>&1
    wait_for 100 compgen -G "$run/sway-ipc.*.sock" >/dev/null || skip "sway did not start: $(tail -n 3 "$tmp/sway.log")"
    local socket
    socket=$(compgen -G "$run/sway-ipc.*.sock" | head -n 1)
    display_env=(WAYLAND_DISPLAY=$(cd "$run" && compgen -G 'wayland-*' | grep -v lock | head -n 1) SWAYSOCK="$socket"
        QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland)
    start_input wlr
    # A keyboard that stays plugged in: each wtype brings a keyboard of its own, and a client that gets
    # its first keyboard with the first key would miss that key's press.
    spawn "${display_env[@]}" wtype -s 3600000 >/dev/null 2>&1
    wait_for 100 sway_tray_there_at_all || skip "swaybar's tray did not come up: $(tail -n 3 "$tmp/sway.log")"
}
swaymsg_() { session "${display_env[@]}" swaymsg "$@"; }
sway_tray_there_at_all() { has_name $watcher && host_name_there; }
sway_windows() {
    swaymsg_ -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
    if node.get("type") in ("con", "floating_con") and node.get("app_id"):
        yield node
out = []
for n in walk(json.load(sys.stdin)):
    r, w = n["rect"], n["window_rect"]
    out.append({"title": n.get("name") or "", "focused": n["focused"], "x": r["x"] + w["x"], "y": r["y"] + w["y"],
                "width": w["width"], "height": w["height"], "class": n["app_id"]})
print(json.dumps(out))' | windows_json
}
sway_key_escape() { session "${display_env[@]}" wtype -k Escape; }
sway_tray_there() { has_name $watcher && host_name_there && our_item >/dev/null; }
swaybars() {
    local p
    for p in $(session_procs); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = swaybar ] && echo "$p"
    done
}
sway_tray_stop() {
    local p
    for p in $(swaybars); do
        kill "$p"
    done
    wait_for 50 eval '[ -z "$(swaybars)" ] && ! has_name $watcher'
}
# sway starts its bars again when it reads its configuration again.
sway_tray_start() { swaymsg_ reload >/dev/null; }
sway_open() { activate_item; }

# -- icewm (X11)

start_icewm() {
    local fifo="$tmp/displayfd"
    mkfifo "$fifo"
    # -noreset: the late check ends the program and the window manager together; a server that resets when
    # its last client goes may leave the next client unanswered.
    Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp -noreset 3>"$fifo" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number
    read -r -t 20 number <"$fifo" || skip "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    export DISPLAY=:$number
    mkdir -p "$home/.icewm"
    printf 'TaskBarShowWorkspaces=0\nTaskBarShowClock=0\nShowTaskBar=1\nTaskBarEnableSystemTray=1\n' \
        >"$home/.icewm/preferences"
    [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home/.icewm"
    display_env=(DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb XDG_CURRENT_DESKTOP=ICEWM XDG_SESSION_TYPE=x11)
    icewm_tray_start || skip "icewm did not take the screen: $(tail -n 3 "$tmp/wm.log")"
}
icewm_pid=""
icewm_tray_start() {
    spawn DISPLAY="$DISPLAY" icewm >>"$tmp/wm.log" 2>&1
    icewm_pid=$!
    wait_for 100 x_tray_owned
}
icewm_tray_stop() {
    end_process "$icewm_pid" 100 "icewm"
    wait_for 50 eval '! x_tray_owned'
}
# The taskbar's tray is a window of icewm's own.
x_tray_owned() { xwininfo -root -tree 2>/dev/null | grep -q '"SystemTray"'; }
# "X Y WIDTH HEIGHT" of window $1 on the screen.
x_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h; else exit 1 }'
}
icewm_windows() {
    local focused id g ids
    focused=$(xdotool getwindowfocus 2>/dev/null)
    ids=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -o '0x[0-9a-f]*')
    if [ -n "$ids" ]; then
        for id in $ids; do
            id=$((id))
            xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"Dialmera"' || continue
            [ "$(xprop -id "$id" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p')" = Normal ] || continue
            g=$(x_geometry "$id") || continue
            echo "$(xdotool getwindowname "$id")|$([ "$id" = "$focused" ] && echo 1 || echo 0)|${g// /|}"
        done
        return
    fi
    # No window manager (it is the tray that went): the mapped windows of the program, the icon aside.
    for id in $(xdotool search --onlyvisible --class '^Dialmera$' 2>/dev/null); do
        g=$(x_geometry "$id") || continue
        read -r x y w h <<<"$g"
        ((w > 64 || h > 64)) || continue
        echo "$(xdotool getwindowname "$id")|$([ "$id" = "$focused" ] && echo 1 || echo 0)|${g// /|}"
    done
}
icewm_steps() {
    x11_steps "$@"
    sleep 0.3
}
icewm_key_escape() { xdotool key Escape; }
# The program's icon docked in the tray: a small window of its class.
icewm_icon() {
    local id g
    for id in $(xdotool search --class '^Dialmera$' 2>/dev/null); do
        g=$(x_geometry "$id") || continue
        read -r x y w h <<<"$g"
        ((w <= 64 && h <= 64 && w > 1)) && { echo "$g"; return 0; }
    done
    return 1
}
icewm_tray_there() { icewm_icon >/dev/null; }
icewm_open() {
    local x y w h
    read -r x y w h < <(icewm_icon) || return 1
    icewm_steps "move $((x + w / 2)) $((y + h / 2))" press release
}

# ---- Input through a Wayland protocol (sway, KWin)

start_input() {
    mkfifo "$tmp/input"
    chmod 666 "$tmp/input"
    cp "$src/tests/lib/waylandinput.py" "$home/waylandinput.py"
    chmod 644 "$home/waylandinput.py"
    (exec "${as_user[@]}" "${session_env[@]}" "${display_env[@]}" python3 "$home/waylandinput.py" "$1" $width $height \
        <"$tmp/input" >"$tmp/input.out" 2>&1) &
    exec {input_fd}>"$tmp/input"
    wait_for 50 grep -q ready "$tmp/input.out" || { fail "no virtual input device: $(cat "$tmp/input.out")"; exit 1; }
}
syncs=0
input() {
    local line
    for line in "$@"; do
        echo "$line" >&"$input_fd"
    done
    echo sync >&"$input_fd"
    syncs=$((syncs + 1))
    wait_for 100 eval '[ "$(grep -c "^ok$" "$tmp/input.out")" -ge "$syncs" ]' ||
        fail "the virtual input device stopped: $(tail -n 2 "$tmp/input.out")"
    sleep 0.3 # for the program to answer
}
plasma_steps() { input "$@"; }
sway_steps() { input "$@"; }

# ---- The checks, the same on every desktop

windows() { "${desktop}_windows"; }
steps() { "${desktop}_steps" "$@"; }
tray_there() { "${desktop}_tray_there"; }
# "X Y WIDTH HEIGHT FOCUSED" of the program's window titled $1, or nothing.
window() { windows | awk -F'|' -v t="$1" '$1 == t { print $3, $4, $5, $6, $2 }' | tail -n 1; }
window_shown() { [ -n "$(window "$1")" ]; }
window_gone() { [ -z "$(window "$1")" ]; }
on_top() { [ "$(windows | tail -n 1 | cut -d'|' -f1,2)" = "$1|1" ]; }
# A click at X, Y of the window titled $1.
click_in() {
    local x y w h f
    read -r x y w h f < <(window "$1") || return 1
    steps "move $((x + $2)) $((y + $3))" press release
}

check_start() {
    wait_for 300 tray_there || { fail "start: the tray did not get the icon: $(tail -n 5 "$tmp/program.err")"; return 1; }
    # The program shows its window once it has looked at the trays (within 1.5 s of its start), and the first
    # paint hides it again: this sleep proves that it stays hidden afterwards.
    sleep 3
    window_gone Dialmera || fail "start: the window stayed on the screen with a tray there"
}

check_open() {
    "${desktop}_open" || { fail "open: the icon could not be clicked"; return 1; }
    wait_for 100 window_shown Dialmera || { fail "open: the window did not come from the tray"; return 1; }
    wait_for 30 eval '[ "$(window Dialmera | cut -d" " -f5)" = 1 ]' || fail "open: the window came without the focus"
}

# A point of the main window that the window titled $1 leaves uncovered: "X Y" relative to the main window.
uncovered() {
    local mx my mw mh mf ox oy ow oh of
    read -r mx my mw mh mf < <(window Dialmera)
    read -r ox oy ow oh of < <(window "$1")
    python3 - "$mx" "$my" "$mw" "$mh" "$ox" "$oy" "$ow" "$oh" <<'EOF'
import sys
mx, my, mw, mh, ox, oy, ow, oh = map(int, sys.argv[1:])
# Rows and columns of the main window below its caption and menu bar (a click there runs nothing).
for rx, ry in [(x, y) for y in range(mh - 6, 36, -6) for x in (20, mw // 2, mw - 20)] + \
              [(x, y) for x in (6, mw - 6) for y in range(40, mh - 6, 6)]:
    if not (ox <= mx + rx < ox + ow and oy <= my + ry < oy + oh):
        print(rx, ry)
        sys.exit(0)
sys.exit(1)
EOF
}

# Opens the modal window $1 through the menu at $2 (the title's place) and $3 (the item's), both "X Y" in
# the main window; a click where the modal window leaves the main window uncovered; the modal window must be
# on top with the focus; then a click at $4 ("X Y" in the modal window) must close it.
check_modal_window() {
    local title=$1 rx ry
    click_in Dialmera $2
    click_in Dialmera $3
    wait_for 50 window_shown "$title" || { fail "modal: the menu opened no \"$title\" window"; return 1; }
    wait_for 20 on_top "$title" || fail "modal: \"$title\" did not open on top with the focus: $(windows | tr '\n' ' ')"
    read -r rx ry < <(uncovered "$title") || { fail "modal: \"$title\" covers the whole main window"; return 1; }
    click_in Dialmera "$rx" "$ry"
    if wait_for 20 on_top "$title"; then
        echo "modal: after a click at $rx,$ry of the main window, bottom to top: $(windows | cut -d'|' -f1,2 | tr '\n' ' ')"
    else
        fail "modal: after a click at $rx,$ry of the main window \"$title\" is not on top with the focus: $(windows | tr '\n' ' ')"
    fi
    # It takes clicks.
    click_in "$title" $4
    if ! wait_for 30 window_gone "$title"; then
        fail "modal: a click on \"$title\"'s button did not close it"
        # Closed by the keyboard, so that the next checks find the main window alone.
        "${desktop}_key_escape"
        wait_for 30 window_gone "$title"
    fi
    # The main window takes clicks again.
    wait_for 20 eval '[ "$(window Dialmera | cut -d" " -f5)" = 1 ]' || fail "modal: the main window has no focus after \"$title\""
}

check_modal() {
    # "Справка", "  О программе  "; About's "ОК".
    check_modal_window "О программе" "128 26" "128 60" "133 221"
    # "Правка", "  Настройка     "; the settings window's "Отмена".
    check_modal_window "Настройки" "71 26" "76 60" "189 263"
}

check_drag() {
    local x0 y0 w h f x1 y1
    read -r x0 y0 w h f < <(window Dialmera) || { fail "drag: the window is not on the screen"; return; }
    # A user's press comes a moment before the motion.
    steps "move $((x0 + 100)) $((y0 + 8))" press "sleep 0.15" "move $((x0 + 200)) $((y0 + 108))" "sleep 0.15" release
    wait_for 20 eval '[ "$(window Dialmera | cut -d" " -f1,2)" = "$((x0 + 100)) $((y0 + 100))" ]'
    read -r x1 y1 w h f < <(window Dialmera)
    echo "drag: one motion of 100,100 moved the window from $x0,$y0 to $x1,$y1"
    [ "$x1 $y1" = "$((x0 + 100)) $((y0 + 100))" ] ||
        fail "drag: one motion of 100,100 moved the window by $((x1 - x0)),$((y1 - y0))"
}

# Esc in the window hides it to the tray.
hide_to_tray() {
    click_in Dialmera 130 150
    "${desktop}_key_escape"
    wait_for 50 window_gone Dialmera || { fail "$1: Esc did not hide the window to the tray"; return 1; }
}

# Hidden and shown from the tray: where the window comes back (X11 keeps the place).
check_place() {
    local x0 y0 w h f x1 y1
    read -r x0 y0 w h f < <(window Dialmera) || return
    hide_to_tray place || return
    check_open || return
    read -r x1 y1 w h f < <(window Dialmera)
    echo "place: hidden at $x0,$y0, shown again at $x1,$y1"
    if [ "$desktop" = icewm ] && [ "$x1 $y1" != "$x0 $y0" ]; then
        fail "place: the window hidden at $x0,$y0 came back at $x1,$y1"
    fi
}

check_restarts() {
    hide_to_tray restart || return
    local round t0 back icon times=""
    for round in 1 2 3 4 5; do
        t0=$(now_ms)
        "${desktop}_tray_stop"
        if wait_for 50 window_shown Dialmera; then
            back=$(($(now_ms) - t0))
        else
            fail "restart $round: the window hidden in the tray was not on the screen 5 s after the tray went"
            back=-
        fi
        t0=$(now_ms)
        "${desktop}_tray_start"
        if wait_for 300 tray_there; then
            icon=$(($(now_ms) - t0))
        else
            fail "restart $round: the icon did not come back: $(tail -n 3 "$tmp/program.err")"
            icon=-
        fi
        # Nobody touched the window meanwhile: the returned tray takes it back.
        wait_for 50 window_gone Dialmera || fail "restart $round: the untouched window did not go back to the tray"
        times+=" $round: window back ${back} ms, icon back ${icon} ms;"
    done
    echo "restart:$times"
}

tray_stop_all() { if declare -F "${desktop}_tray_stop_all" >/dev/null; then "${desktop}_tray_stop_all"; else "${desktop}_tray_stop"; fi; }
tray_start_all() { if declare -F "${desktop}_tray_start_all" >/dev/null; then "${desktop}_tray_start_all"; else "${desktop}_tray_start"; fi; }

check_late() {
    stop_program
    tray_stop_all
    start_program
    wait_for 300 window_shown Dialmera || { fail "late: without a tray the window did not show at start"; return; }
    sleep 2
    window_shown Dialmera || { fail "late: without a tray the window went at start"; return; }
    local t0
    t0=$(now_ms)
    tray_start_all
    if wait_for 300 tray_there; then
        echo "late: the icon came $(($(now_ms) - t0)) ms after the tray was started"
    else
        fail "late: the tray that came later did not get the icon"
    fi
    wait_for 50 window_gone Dialmera || fail "late: the untouched window did not go to the tray that came later"
}

"start_$desktop"
start_program
if check_start; then
    if check_open; then
        check_modal
        check_drag
        check_place
    fi
    check_restarts
fi
check_late
stop_program

if [ "$failures" -ne 0 ]; then
    for f in program.err shell.log kwin.log kded.log plasma.log sway.log wm.log input.out; do
        [ -s "$tmp/$f" ] && { echo "--- $f:"; grep -av 'STACKING-' "$tmp/$f" | tail -n 15; } >&2
    done
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "desktops $desktop: pass"
