#!/usr/bin/env bash
# tray_test.sh SCENARIO SOURCE_FOLDER BUILD_FOLDER
#
# The program, installed by tools/install.sh into a temporary HOME, runs on Xvfb with a session bus of
# its own, on the desktop that SCENARIO sets up:
#   sni   a StatusNotifierItem watcher and host (status-notifier-watcher, gtk-sni-tray-standalone), as
#         KDE Plasma and GNOME's AppIndicator extension are: the icon registers with its menu; the
#         host's Activate opens the window; the menu read over D-Bus (com.canonical.dbusmenu) has the four
#         items, its AboutToShow closes the settings window, and its "Выход" ends the program (after the
#         real confirmation) and frees the instance lock.
#   late  an XEmbed tray (trayer) that comes up seconds after the program, as a panel at a slow login:
#         the icon docks and the window goes to the tray; a single click on the icon opens it again, a
#         right click pops the menu. Once the user has used the window, a late tray leaves it shown.
#   none  no tray, a window manager (twm): Esc, the close button and "Закрыть окно [Esc]" minimise the
#         window (iconic, still in the window list) instead of hiding it for good.
#   restart  the StatusNotifierItem watcher and host restarted 5 times while the program runs: the item
#         is registered again every time within a few seconds (the rounds' times are printed); while
#         they are gone, Esc minimises the window instead of hiding it, and a window hidden in the tray
#         comes back to the screen; it goes to the tray again when the tray returns.
#   latewatcher  the watcher and host start 3 s after the program: the item registers, the untouched
#         window goes to the tray, and the host's Activate opens it.
#   xembedrestart  an XEmbed tray (trayer) that goes and comes back: without it Esc minimises; when it
#         comes back the icon docks again.
# The windows are found by the WM_CLASS that the menu entry's StartupWMClass names.
set -u
scenario=$1
src=$(realpath -- "$2")
build=$(realpath -- "$3")

# shellcheck source=../lib/desktop.sh
. "$src/tests/lib/desktop.sh"

# The whole run has a private session bus and X server; nothing of the machine's desktop takes part.
if [ "${TRAY_TEST_INSIDE:-}" != 1 ]; then
    for tool in dbus-run-session Xvfb xdotool xprop xwininfo gdbus flock; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed (tools/install-deps.sh)" >&2; exit 1; }
    done
    exec env TRAY_TEST_INSIDE=1 dbus-run-session -- bash "$0" "$@"
fi

failures=0
fail() {
    echo "FAIL [$scenario]: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
helpers=() # background tools of the desktop
pid=""     # the program
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    local p
    for p in "${helpers[@]}"; do
        kill "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

home="$tmp/home"
runtime="$tmp/run"
config="$tmp/config"
mkdir -p "$home" "$runtime" "$config"
chmod 700 "$runtime"
lock="$runtime/MYPROGRAM_CHECKEXIST"

mkdir "$tmp/x"
start_xvfb "$tmp/x" || exit 1
helpers+=("$xvfb_pid")

if ! env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$config" bash "$src/tools/install.sh" install "$build" \
    >"$tmp/install.out" 2>&1; then
    echo "FAIL [$scenario]: install failed: $(cat "$tmp/install.out")" >&2
    exit 1
fi
entry="$home/.local/share/applications/org.dialmera.Dialmera.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "the menu entry names no StartupWMClass"

start_program() {
    env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$config" \
        DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        "$home/.local/bin/dialmera" >>"$tmp/program.out" 2>>"$tmp/program.err" &
    pid=$!
}

# Ends the program by SIGTERM (it must still run) and waits for it.
stop_program() {
    alive "$pid" || fail "the program ended before its time: $(cat "$tmp/program.err")"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    pid=""
}

lock_held() { ! flock -n "$lock" true; }

# "X Y WIDTH HEIGHT" of window $1 on the screen. (xdotool counts a window manager's frame twice.)
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h; else exit 1 }'
}
# Every visible window of the program (its WM_CLASS), one "ID X Y WIDTH HEIGHT" line each.
program_windows() {
    local id g
    for id in $(xdotool search --onlyvisible --class "^$wm_class\$" 2>/dev/null); do
        g=$(geometry "$id") && echo "$id $g"
    done
}
# The main window, "Dialmera" at 269 x 309 (267 x 307 inside its frame): its id, or nothing while it
# is not on the screen.
main_window() {
    local id x y w h
    while read -r id x y w h; do
        [ "$w $h" = "269 309" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null)" = Dialmera ] &&
            { echo "$id"; return 0; }
    done < <(program_windows)
    return 1
}
main_shown() { main_window >/dev/null; }
main_gone() { ! main_shown; }
main_state() { if main_shown; then echo shown; else echo hidden; fi; }
# Sleeps $1 seconds, a time in which the scenario lets nothing happen, and fails naming $2 when the
# main window was not as shown or hidden afterwards as before: the sleep proves that it stays so.
main_stays() {
    local before after
    before=$(main_state)
    sleep "$1"
    after=$(main_state)
    [ "$before" = "$after" ] || fail "$2: the main window went from $before to $after"
}
# Clicks button $3 (default 1) at point $1,$2 of window $4, with a real pointer. The program takes the
# events in the order the server sends them (a click on a menu title opens its drop-down before the
# next click reaches it): what must wait for a click's effect waits for that.
click_at() {
    local x y w h
    read -r x y w h < <(geometry "$4") || return 1
    xdotool mousemove $((x + $1)) $((y + $2)) click "${3:-1}"
}

# ---- StatusNotifierItem

watcher=org.kde.StatusNotifierWatcher
property() { gdbus call --session -d "$1" -o "$2" -m org.freedesktop.DBus.Properties.Get "$3" "$4" 2>/dev/null; }
watcher_up() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
        $watcher 2>/dev/null | grep -q true
}
host_registered() { property $watcher /StatusNotifierWatcher $watcher IsStatusNotifierHostRegistered | grep -q true; }
registered_item() {
    item=$(property $watcher /StatusNotifierWatcher $watcher RegisteredStatusNotifierItems |
        grep -o "'[^']*'" | head -n 1 | tr -d "'")
    [ -n "$item" ]
}
# The main window has been made (shown once) and is not on the screen.
main_made_and_gone() {
    local id made=1
    for id in $(xdotool search --class "^$wm_class\$" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = Dialmera ] || continue
        viewable "$id" && return 1
        made=0
    done
    return $made
}
# The settings window: 319 x 285 (317 x 283 inside its frame).
settings_shown() { program_windows | grep -q ' 319 285$'; }
settings_gone() { ! settings_shown; }
confirm_shown() { [ -n "$(xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null)" ]; }

run_sni() {
    status-notifier-watcher >"$tmp/watcher.log" 2>&1 &
    helpers+=($!)
    wait_for 100 watcher_up || { fail "the watcher did not come up"; return; }
    gtk-sni-tray-standalone --bottom >"$tmp/host.log" 2>&1 &
    helpers+=($!)
    wait_for 300 host_registered || { fail "the host did not register: $(tail -n 3 "$tmp/host.log")"; return; }

    start_program
    wait_for 300 registered_item || { fail "the icon did not register: $(cat "$tmp/program.err")"; return; }
    local service=${item%%/*} path=/StatusNotifierItem
    [[ $item == */* ]] && path="/${item#*/}"
    item_call() { gdbus call --session -d "$service" -o "$path" -m "$@"; }
    # With a tray there, the window goes at its first paint, and stays gone. The icon can be listed before
    # the window is made (on a slow machine, seconds before): gone is only told once it was made.
    wait_for 100 main_made_and_gone || fail "the window stayed on the screen at start, with a tray there: $(for w in $(xdotool search --class "^$wm_class\$"); do echo "$w:$(xdotool getwindowname "$w"):$(viewable "$w" && echo viewable)"; done | tr "\n" " ")"
    main_stays 1 "the first second with a tray there"

    # The icon in the sizes a panel takes, each drawn from the SVG.
    local sizes
    sizes=$(property "$service" "$path" org.kde.StatusNotifierItem IconPixmap | grep -o '([0-9]*, [0-9]*, \[' |
        tr -d '([, ' | tr '\n' ' ')
    for size in 16 22 24 32 48 64; do
        [[ " $sizes " == *" ${size}${size} "* ]] || fail "the icon has no ${size} x ${size} pixmap (sizes: $sizes)"
    done

    # A click on the icon: the host's Activate opens the window.
    item_call org.kde.StatusNotifierItem.Activate 0 0 >/dev/null || fail "Activate was refused"
    wait_for 200 main_shown || { fail "Activate did not show the main window"; return; }

    # The menu, as the host reads it.
    local menu layout
    menu=$(property "$service" "$path" org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
    [ -n "$menu" ] && [ "$menu" != /NO_DBUSMENU ] || { fail "no menu is exported (Menu=$menu)"; return; }
    menu_call() { gdbus call --session -d "$service" -o "$menu" -m "$@"; }
    layout=$(menu_call com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []') || { fail "GetLayout failed"; return; }
    local labels
    labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | sed "s/'label': <'//; s/'>//" | tr '\n' '|')
    [ "$labels" = "Открыть Dialmera|Обновление и дополнение|Справка|Выход|" ] ||
        fail "the menu's items are: $labels"
    local exit_id
    exit_id=$(grep -o "([0-9]*, {[^}]*'label': <'Выход'>" <<<"$layout" | grep -o '^([0-9]*' | tr -d '(')
    [ -n "$exit_id" ] || { fail "no item \"Выход\" in the layout: $layout"; return; }

    # The host asks for the menu before it shows it: the settings window closes, as before the menu of
    # an XEmbed tray.
    local main
    main=$(main_window)
    click_at 71 25 1 "$main" # "Правка"
    click_at 66 57 1 "$main" # "  Настройка     "
    wait_for 100 settings_shown || fail "the settings window did not open: $(program_windows | tr '\n' ';')"
    menu_call com.canonical.dbusmenu.AboutToShow 0 >/dev/null || fail "AboutToShow was refused"
    wait_for 100 settings_gone || fail "the settings window stayed open when the menu was asked for"
    main_shown || fail "the main window went when the menu was asked for"

    # "Выход" through the menu: the real question, answered Yes by Enter; the program ends and its lock
    # is free. The host's call returns once the item has run.
    lock_held || fail "the running program holds no instance lock"
    menu_call com.canonical.dbusmenu.Event "$exit_id" clicked '<0>' 0 >/dev/null 2>&1 &
    wait_for 100 confirm_shown || { fail "\"Выход\" asked nothing"; return; }
    xdotool mousemove 512 384 # focus follows the pointer; the question is centred
    local question
    question=$(xdotool search --onlyvisible --name '^Confirm$' | head -n 1)
    click_at 10 10 1 "$question" 2>/dev/null # focus to the question
    xdotool key Return
    wait_for 200 gone "$pid" || { fail "the program did not end after \"Выход\""; return; }
    wait "$pid"
    local status=$?
    pid=""
    [ $status -eq 0 ] || fail "the program ended with status $status"
    lock_held && fail "the instance lock is still held after the end"
    registered_item && [[ $item == "$service"* ]] && fail "the icon is still registered after the end"
}

# ---- XEmbed tray that comes late

start_tray() {
    trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >"$tmp/trayer.log" 2>&1 &
    tray_pid=$!
    helpers+=("$tray_pid")
}
# The program's icon in the tray: a small window of its class, "ID X Y WIDTH HEIGHT".
docked_icon() {
    local line
    line=$(program_windows | awk '$4 <= 64 && $5 <= 64' | head -n 1)
    [ -n "$line" ] && echo "$line"
}
icon_docked() { docked_icon >/dev/null; }
tray_shown() { xdotool search --onlyvisible --class '^trayer$' >/dev/null 2>&1; }
icewm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# A popup menu of the program: a window of its class that is neither the main window nor the icon.
menu_shown() { [ -n "$(program_windows | awk '$4 > 64 && !($4 == 269 && $5 == 309)')" ]; }

run_late() {
    # Started before the panel, the window stays: nothing else could open it yet.
    start_program
    wait_for 300 main_shown || { fail "the window did not show at start without a tray"; return; }
    main_stays 1 "a second without a tray"
    start_tray
    wait_for 100 icon_docked || { fail "the icon did not dock in the late tray: $(cat "$tmp/program.err")"; return; }
    wait_for 100 main_gone || fail "the window stayed on the screen once the tray came up"

    # A single click on the icon opens the window, as on a StatusNotifierItem tray.
    local id x y w h
    read -r id x y w h < <(docked_icon)
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    wait_for 100 main_shown || fail "a click on the docked icon did not open the window"
    # A right click pops the menu up.
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
    wait_for 50 menu_shown || fail "a right click on the docked icon showed no menu"
    xdotool key Escape
    stop_program
    kill "$tray_pid" 2>/dev/null
    wait "$tray_pid" 2>/dev/null

    # Used before the panel comes: the window stays where the user has it.
    lock_held && fail "the instance lock is still held after the end"
    start_program
    wait_for 300 main_shown || { fail "the window did not show at the second start"; return; }
    click_at 130 150 1 "$(main_window)" # on the day table
    start_tray
    wait_for 100 icon_docked || { fail "the icon did not dock the second time"; return; }
    main_shown || fail "the window the user had used went to the late tray"
    main_stays 5 "more than two looks for the tray, once the user had used the window"
    stop_program
}

# ---- No tray at all

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
iconic() { [ "$(wm_state "$1")" = Iconic ]; }
normal() { [ "$(wm_state "$1")" = Normal ]; }
# Unmapped by the program itself: not minimised, which leaves the window Iconic.
hidden_to_tray() { ! viewable "$1" && [[ "$(wm_state "$1")" =~ ^(Withdrawn)?$ ]]; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# twm manages the screen once it has set up its colours (it takes the root window's redirection first).
twm_ready() { xprop -root _MIT_PRIORITY_COLORS 2>/dev/null | grep -q CARDINAL; }
start_twm() {
    twm >"$tmp/twm.log" 2>&1 &
    helpers+=($!)
    wait_for 100 twm_ready || { fail "twm did not take the screen: $(tail -n 3 "$tmp/twm.log")"; return 1; }
}

run_none() {
    start_twm || return
    start_program
    wait_for 300 main_shown || { fail "the window did not show at start without a tray"; return; }
    local main
    main=$(main_window)
    wait_for 50 normal "$main" || fail "the window manager did not take the window (WM_STATE $(wm_state "$main"))"

    # Each hide command, then the window is opened again from where the window manager keeps it.
    local how
    for how in Esc close-button menu; do
        case $how in
        Esc)
            click_at 130 150 1 "$main"
            xdotool key Escape
            ;;
        close-button) click_at 259 8 1 "$main" ;;
        menu)
            click_at 24 25 1 "$main" # "Файл"
            click_at 30 57 1 "$main" # "  Закрыть окно [Esc]"
            ;;
        esac
        wait_for 50 iconic "$main" || fail "$how left the window $(wm_state "$main" || true), not minimised"
        xdotool windowmap "$main"
        wait_for 50 normal "$main" && wait_for 50 viewable "$main" || fail "the window did not come back after $how"
    done
    stop_program
}

# ---- Trays that restart or come late

# The item's bus name, once the program has made its StatusNotifierItem (Qt's connection for it).
our_item() { registered_item && echo "${item%%/*}"; }
start_sni_tray() {
    status-notifier-watcher >>"$tmp/watcher.log" 2>&1 &
    watcher_pid=$!
    helpers+=("$watcher_pid")
    wait_for 100 watcher_up || { fail "the watcher did not come up"; return 1; }
    gtk-sni-tray-standalone --bottom >>"$tmp/host.log" 2>&1 &
    host_pid=$!
    helpers+=("$host_pid")
    wait_for 300 host_registered || { fail "the host did not register: $(tail -n 3 "$tmp/host.log")"; return 1; }
}
stop_sni_tray() {
    kill "$host_pid" "$watcher_pid" 2>/dev/null
    wait "$host_pid" "$watcher_pid" 2>/dev/null
    wait_for 50 bash -c "! gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner $watcher | grep -q true"
}
item_is() { registered_item && [ "${item%%/*}" = "$1" ]; }
now_ms() { date +%s%3N; }

run_restart() {
    start_twm || return
    start_sni_tray || return
    start_program
    wait_for 300 registered_item || { fail "the icon did not register: $(cat "$tmp/program.err")"; return; }
    local service=${item%%/*}
    wait_for 50 main_gone || fail "the window stayed on the screen at start, with a tray there"
    local round t0 t1 times=""
    for round in 1 2 3 4 5; do
        if [ "$round" = 2 ] && main_shown; then
            # Hidden to the tray (which holds the icon) before it goes. The watcher lists the item before the
            # program has heard that it did (on a busy machine, seconds before); until then Esc minimises, as
            # without a tray: the window is shown again and Esc pressed again.
            local shown tries=0
            shown=$(main_window)
            until
                click_at 130 150 1 "$shown"
                xdotool key Escape
                wait_for 50 hidden_to_tray "$shown"
            do
                tries=$((tries + 1))
                [ "$tries" -lt 10 ] || { fail "Esc did not hide the window to the returned tray: $(wm_state "$shown")"; break; }
                xdotool windowmap "$shown"
                wait_for 50 normal "$shown"
            done
        fi
        stop_sni_tray
        case $round in
        1)
            # Opened while the tray is gone: Esc minimises it, as without a tray.
            gdbus call --session -d "$service" -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Activate 0 0 \
                >/dev/null || fail "Activate was refused"
            wait_for 100 main_shown || fail "Activate did not show the window"
            local main
            main=$(main_window)
            click_at 130 150 1 "$main"
            xdotool key Escape
            wait_for 50 iconic "$main" || fail "with the tray gone, Esc left the window $(wm_state "$main")"
            xdotool windowmap "$main"
            wait_for 50 normal "$main" || fail "the minimised window did not come back"
            # Hidden to the tray again once it is back; used, it stays meanwhile.
            ;;
        2)
            # Hidden in the tray when it goes: the window comes back to the screen.
            wait_for 80 main_shown || fail "the window stayed hidden in a tray that was gone: $(program_windows | tr "\n" ";") $(for w in $(xdotool search --class "^$wm_class\$"); do echo "$w:$(wm_state $w):$(xdotool getwindowname $w)"; done | tr "\n" " ")"
            ;;
        esac
        # Away for a second: the window shown stays so, and one hidden in the tray does not flash (the
        # grace outlasts a panel's restart). From round 4 on the tray comes back at once: the program
        # counts a tray back once its own look finds the item listed, which may come after the next
        # round's stop, and the grace then runs from the round before.
        [ "$round" -le 3 ] && main_stays 1 "round $round, the tray away for a second"
        t0=$(now_ms)
        start_sni_tray || return
        if wait_for 150 item_is "$service"; then
            t1=$(now_ms)
            times+=" $round:$(((t1 - t0)))ms"
        else
            fail "round $round: the item was not registered again: $(tail -n 5 "$tmp/program.err")"
        fi
        if [ "$round" = 2 ]; then
            wait_for 50 main_gone || fail "the untouched window did not go back to the tray that returned"
        fi
    done
    echo "tray restart: registered again after (from the watcher's start):$times"
    # Once more Esc hides to the tray, which holds the icon.
    gdbus call --session -d "$service" -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
    wait_for 100 main_shown || fail "Activate did not show the window after the restarts"
    click_at 130 150 1 "$(main_window)"
    xdotool key Escape
    wait_for 50 main_gone || fail "Esc did not hide the window to the tray after the restarts"
    stop_program
}

run_latewatcher() {
    start_program
    wait_for 300 main_shown || { fail "the window did not show at start without a tray"; return; }
    main_stays 3 "3 s without a tray"
    local t0 t1
    t0=$(now_ms)
    start_sni_tray || return
    wait_for 150 registered_item || { fail "the late tray did not get the icon: $(cat "$tmp/program.err")"; return; }
    t1=$(now_ms)
    echo "late tray: the item registered $((t1 - t0)) ms after the watcher's start"
    local service=${item%%/*}
    wait_for 100 main_gone || fail "the untouched window did not go to the late tray"
    gdbus call --session -d "$service" -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null ||
        fail "Activate was refused"
    wait_for 100 main_shown || fail "Activate did not show the window"
    stop_program
}

run_xembedrestart() {
    # A window manager that places the tray's panel by itself (twm would wait for a click), without a
    # taskbar of its own, which would hold a tray.
    mkdir -p "$tmp/wm/.icewm"
    echo ShowTaskBar=0 >"$tmp/wm/.icewm/preferences"
    HOME="$tmp/wm" icewm >"$tmp/twm.log" 2>&1 &
    helpers+=($!)
    wait_for 100 icewm_ready || { fail "icewm did not take the screen: $(tail -n 3 "$tmp/twm.log")"; return; }
    start_tray
    wait_for 100 tray_shown || { fail "trayer did not come up: $(tail -n 3 "$tmp/trayer.log")"; return; }
    start_program
    wait_for 100 icon_docked || { fail "the icon did not dock: $(cat "$tmp/program.err")"; return; }
    wait_for 50 main_gone || fail "the window stayed on the screen with a tray there"
    local round t0 t1 times=""
    for round in 1 2 3; do
        kill "$tray_pid" 2>/dev/null
        wait "$tray_pid" 2>/dev/null
        if [ "$round" = 1 ]; then
            # The hidden window comes back to the screen; Esc then minimises it.
            wait_for 100 main_shown || fail "the window stayed hidden in a tray that was gone"
            local main
            main=$(main_window)
            click_at 130 150 1 "$main"
            xdotool key Escape
            wait_for 50 iconic "$main" || fail "with the tray gone, Esc left the window $(wm_state "$main")"
        fi
        main_stays 1 "round $round, the tray away for a second"
        t0=$(now_ms)
        start_tray
        if wait_for 100 icon_docked; then
            t1=$(now_ms)
            times+=" $round:$((t1 - t0))ms"
        else
            fail "round $round: the icon did not dock again"
        fi
    done
    echo "xembed restart: docked again after:$times"
    stop_program
}

case $scenario in
sni) run_sni ;;
restart) run_restart ;;
latewatcher) run_latewatcher ;;
xembedrestart) run_xembedrestart ;;
late) run_late ;;
none) run_none ;;
*)
    echo "usage: tray_test.sh sni|late|none|restart|latewatcher|xembedrestart SOURCE_FOLDER BUILD_FOLDER" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    for f in program.err watcher.log host.log trayer.log twm.log; do
        [ -s "$tmp/$f" ] && { echo "--- $f:"; tail -n 20 "$tmp/$f"; } >&2
    done
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "tray $scenario: pass"
