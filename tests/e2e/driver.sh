#!/usr/bin/env bash
# driver.sh FOLDER TUNHOLD
#
# Runs inside `unshare -rn`, so that the program, its X server and the TUN device share one private
# network namespace (abstract X sockets belong to a network namespace). The end-to-end test sends
# one command a line on standard input and reads one answer a line, "ok ..." or "error ...":
#
#   up SECONDS [NAME]  create the TUN link NAME (default ppp0) and hold it up, for SECONDS at most;
#                answers once it is up. Several links may be up at once.
#   down [NAME]  close the link NAME (default ppp0; a no-op when its hold has already ended)
#   start [DIR [ro]]  start the copied program in FOLDER (or in its subfolder DIR) on an Xvfb of its own, with
#                the KEY=VALUE lines of FOLDER/program.env added to its environment; with "ro", DIR is
#                mounted read-only for the program alone (a mount namespace of its own, as a system's
#                read-only /usr). Answers with its process id. The files
#                that FOLDER/readonly.list names, one a line, are mounted read-only over themselves for
#                the run, as read-only media hold them: not even the namespace's root writes them then.
#                Each line "SIZE PATH" of FOLDER/tmpfs.list is a folder that the program finds on a small disk
#                of its own (a tmpfs of SIZE bytes, "256k", holding what PATH held), seen from outside as
#                /proc/PID/root/PATH.
#   canreadonly  answers "ok" when files can be mounted read-only here, else "skip: REASON"
#   second FILE [DIR]  start the copied program (in FOLDER, or in its subfolder DIR) once more, on the
#                running program's X server, with exactly the KEY=VALUE lines of FILE as its environment
#                besides DISPLAY and XAUTHORITY; answers with its process id at once
#   signal SIG   send SIG to the running program (STOP, CONT); answers at once
#   writable DIR the program started with "start DIR ro" sees DIR writable from now on: its read-only
#                mount is remounted writable inside its own mount namespace
#   waitsecond SECONDS  wait that long at most for the second program to end; answers "ok ended STATUS"
#   stop SIGNAL  send SIGNAL to the program and wait until it and its X server have ended; answers
#                with the program's exit status (128 + SIGNAL when the signal ended it)
#   wm           start a window manager (icewm) on the program's X server and wait until it manages
#                windows; answers "skip: REASON" when there is none to start. It ends with the server.
#   x ARGS       run xdotool ARGS against the program's X server; answers "ok " and its output on one line
#   prop ID NAME...  run xprop -id ID NAME... against the program's X server; answers "ok " and its output
#                on one line
#   shot FILE    write a capture of the whole screen of the program's X server to FILE (XWD format)
#   bus CONFIG SERVER LOG
#                start a session bus (dbus-daemon with CONFIG) at FOLDER/bus and on it the notification
#                service SERVER, which appends what it receives to LOG; answers with the bus's address
#   busend       end the notification service and the bus, as when a session's bus dies; "bus" starts
#                them again at the same address
#   bussignal SIG  send SIG to the bus's dbus-daemon (STOP freezes it, CONT thaws it)
#   sni          start a StatusNotifierItem watcher and host (status-notifier-watcher,
#                gtk-sni-tray-standalone) on the bus and the program's X server; answers once the host is
#                registered, or "skip: REASON" when they are missing
#   snitems      answers "ok N", the number of items registered with the watcher
#   quit         end everything still running and exit; so does SIGTERM
#
# The first line the driver writes is "ready", or "skip: REASON" when the machine lacks something a
# real connection needs. The program's standard error goes to FOLDER/program.err, its X server's to
# FOLDER/tmp/x/xvfb.log.
set -u
folder=$1
tunhold=$2
# shellcheck source=../lib/desktop.sh
. "$(dirname -- "$0")/../lib/desktop.sh"
cd "$folder" || exit 1

declare -A link_pid=() # by link name
declare -A link_fd=()
run_pid=""     # the program
second_pid=""  # a second start of the program, on the same X server
program_pid="" # the program (the same process: what starts it hands its process id on)
x_display=""   # its X server's display number (start_xvfb's xvfb_pid is the server)
x_auth=""      # the X server's authority file, for xdotool and xwd
bus_pid=""     # the session bus
server_pid=""  # the notification service on it
wm_pid=""      # the window manager, when a test asked for one
sni_pids=""    # the StatusNotifierItem watcher and host

link_up_or_ended() { grep -qx up "link.$1.out" 2>/dev/null || gone "${link_pid[$1]}"; }
wm_running() { DISPLAY=":$x_display" XAUTHORITY="$x_auth" xdotool search --classname icewm >/dev/null 2>&1; }

# Sends signal $1 to the program and waits until it has ended, then ends its X server.
stop_program() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
        wm_pid=""
    fi
    kill -s "$1" "$program_pid" 2>/dev/null
    wait_for 150 gone "$run_pid" || return 1
    wait "$run_pid"
    local status=$?
    run_pid=""
    program_pid=""
    stop_xvfb
    return "$status"
}

# Runs the command after "--" with each file before it mounted read-only over itself. Needs a mount
# namespace of its own.
readonly_exec() {
    while [ "$1" != -- ]; do
        mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 1
        shift
    done
    shift
    exec "$@"
}

# Runs the command after "--" with a tmpfs over each "SIZE PATH" before it, holding what PATH held. Needs
# a mount namespace of its own.
tmpfs_exec() {
    local size path
    while [ "$1" != -- ]; do
        read -r size path <<<"$1"
        { rm -rf "$path.held" && cp -a "$path" "$path.held" && mount -t tmpfs -o "size=$size" tmpfs "$path" &&
            cp -a "$path.held/." "$path/"; } || exit 1
        shift
    done
    shift
    exec "$@"
}

# The watcher's property $1, as gdbus prints it.
watcher_property() {
    gdbus call --address "unix:path=$folder/bus" -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}
sni_host_registered() { watcher_property IsStatusNotifierHostRegistered | grep -q true; }

end_bus() {
    local pid
    for pid in $sni_pids $server_pid $bus_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    sni_pids=""
    server_pid=""
    bus_pid=""
}

# The links' write ends stay with the driver alone, or closing them would not end the links.
close_link_fds() {
    local name fd
    for name in "${!link_fd[@]}"; do
        fd=${link_fd[$name]}
        exec {fd}>&-
    done
}

cleanup() {
    if [ -n "$second_pid" ]; then
        kill "$second_pid" 2>/dev/null
        wait "$second_pid" 2>/dev/null
    fi
    if [ -n "$run_pid" ]; then
        stop_program TERM
        [ -n "$run_pid" ] && stop_program KILL
    fi
    stop_xvfb
    close_link_fds
    local name
    for name in "${!link_pid[@]}"; do
        wait "${link_pid[$name]}" 2>/dev/null
    done
    end_bus
}

# Closes the write end that holds link $1 up, if it is still open.
close_link() {
    local fd=${link_fd[$1]:-}
    if [ -n "$fd" ]; then
        exec {fd}>&-
        unset "link_fd[$1]"
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

if [ ! -c /dev/net/tun ]; then
    echo "skip: /dev/net/tun is missing"
    exit 0
fi
if ! command -v Xvfb >/dev/null; then
    echo "skip: Xvfb is missing (Debian package xvfb)"
    exit 0
fi
if ! why=$("$tunhold" probe0 0 </dev/null 2>&1 >/dev/null); then
    echo "skip: this machine allows no TUN device in a private network namespace: $why"
    exit 0
fi
ip link set lo up 2>/dev/null # for X clients that fall back to TCP on localhost
echo ready

while read -r command argument; do
    case $command in
    up)
        read -r seconds name <<<"$argument"
        name=${name:-ppp0}
        if [ -n "${link_pid[$name]:-}" ] && alive "${link_pid[$name]}"; then
            echo "error the link $name is already up"
            continue
        fi
        rm -f "link.$name.fifo" "link.$name.out"
        mkfifo "link.$name.fifo"
        # Standard input stays open through the link's descriptor; closing it ends the hold.
        "$tunhold" "$name" "$seconds" <"link.$name.fifo" >"link.$name.out" 2>>link.err &
        link_pid[$name]=$!
        exec {fd}>"link.$name.fifo"
        link_fd[$name]=$fd
        if ! wait_for 100 link_up_or_ended "$name" || ! grep -qx up "link.$name.out"; then
            echo "error tunhold: $(tail -n 1 link.err 2>/dev/null)"
            close_link "$name"
            continue
        fi
        echo "ok up"
        ;;
    down)
        name=${argument:-ppp0}
        close_link "$name"
        status=0
        if [ -n "${link_pid[$name]:-}" ]; then
            wait "${link_pid[$name]}"
            status=$?
            unset "link_pid[$name]"
        fi
        echo "ok down $status"
        ;;
    start)
        read -r dir mode <<<"$argument"
        launch=(./dialmera)
        [ -n "$dir" ] && launch=("./$dir/dialmera")
        if [ "$mode" = ro ]; then
            # shellcheck disable=SC2016 # expanded by that shell
            launch=(unshare -m --propagation private sh -c \
                'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$0/dialmera"' "$folder/$dir")
        fi
        mapfile -t settings <program.env
        launcher=()
        if [ -s readonly.list ]; then
            mapfile -t readonly_files <readonly.list
            launcher=(unshare -m --propagation private bash -c "$(declare -f readonly_exec); readonly_exec \"\$@\""
                      readonly_exec "${readonly_files[@]}" --)
        fi
        if [ -s tmpfs.list ]; then
            mapfile -t tmpfs_mounts <tmpfs.list
            launcher=(unshare -m --propagation private bash -c "$(declare -f tmpfs_exec); tmpfs_exec \"\$@\""
                      tmpfs_exec "${tmpfs_mounts[@]}" -- "${launcher[@]}")
        fi
        # A program that has ended by itself leaves its X server, which goes now.
        if [ -n "$run_pid" ] && gone "$run_pid"; then
            wait "$run_pid"
            run_pid=""
            program_pid=""
            stop_xvfb
        fi
        # Its scratch folder goes with the test's folder, even when the program is killed.
        mkdir -p tmp/x
        if ! start_xvfb "$folder/tmp/x" 2>tmp/x/start.err; then
            echo "error $(tr '\n' ' ' <tmp/x/start.err)"
            continue
        fi
        x_display=${DISPLAY#:}
        x_auth=$XAUTHORITY
        (
            close_link_fds
            # Each step hands its process id on: the one started here is the program's.
            TMPDIR=$folder/tmp exec "${launcher[@]}" env DISPLAY=":$x_display" XAUTHORITY="$x_auth" \
                "${settings[@]}" "${launch[@]}" </dev/null >>program.out 2>>program.err
        ) &
        run_pid=$!
        program_pid=$run_pid
        echo "ok $program_pid"
        ;;
    stop)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        stop_program "$argument"
        status=$?
        if [ -n "$run_pid" ]; then
            echo "error the program did not end after signal $argument"
        else
            echo "ok stopped $status"
        fi
        ;;
    canreadonly)
        : >readonly.probe
        # shellcheck disable=SC2016 # expanded by that shell
        if why=$(unshare -m --propagation private bash -c \
            'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && ! (: >"$1") 2>/dev/null' \
            probe "$folder/readonly.probe" 2>&1); then
            echo "ok"
        else
            echo "skip: no read-only mount in a private mount namespace here: $why" | tr '\n' ' '
            echo
        fi
        rm -f readonly.probe
        ;;
    second)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        read -r env_file dir <<<"$argument"
        mapfile -t second_env <"$env_file"
        second_program=./dialmera
        [ -n "$dir" ] && second_program="./$dir/dialmera"
        (
            close_link_fds
            exec env -i DISPLAY=":$x_display" XAUTHORITY="$x_auth" "${second_env[@]}" "$second_program"
        ) </dev/null >>second.out 2>>second.err &
        second_pid=$!
        echo "ok $second_pid"
        ;;
    waitsecond)
        if [ -z "$second_pid" ]; then
            echo "error no second program was started"
        elif wait_for $((argument * 10)) gone "$second_pid"; then
            wait "$second_pid"
            echo "ok ended $?"
            second_pid=""
        else
            echo "error the second program is still running"
        fi
        ;;
    wm)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        if ! command -v icewm >/dev/null; then
            echo "skip: icewm is missing (Debian package icewm)"
            continue
        fi
        DISPLAY=":$x_display" XAUTHORITY="$x_auth" HOME="$folder" icewm </dev/null >>wm.out 2>>wm.err &
        wm_pid=$!
        if wait_for 100 wm_running; then
            echo "ok $wm_pid"
        else
            echo "error icewm did not start: $(tail -n 1 wm.err 2>/dev/null)"
        fi
        ;;
    x)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        # The words of the command are xdotool's arguments; no shell sees them.
        read -r -a words <<<"$argument"
        if out=$(DISPLAY=":$x_display" XAUTHORITY="$x_auth" xdotool "${words[@]}" 2>>xdotool.err); then
            echo "ok $(tr '\n' ' ' <<<"$out" | sed 's/ *$//')"
        else
            echo "error xdotool ${words[*]}: $(tail -n 1 xdotool.err)"
        fi
        ;;
    prop)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        read -r -a words <<<"$argument"
        if out=$(DISPLAY=":$x_display" XAUTHORITY="$x_auth" xprop -id "${words[@]}" 2>>xprop.err); then
            echo "ok $(tr '\n' ' ' <<<"$out" | sed 's/ *$//')"
        else
            echo "error xprop ${words[*]}: $(tail -n 1 xprop.err)"
        fi
        ;;
    shot)
        if [ -z "$run_pid" ]; then
            echo "error the program is not running"
            continue
        fi
        if DISPLAY=":$x_display" XAUTHORITY="$x_auth" xwd -root -silent >"$argument" 2>>xwd.err; then
            echo "ok shot"
        else
            echo "error xwd: $(tail -n 1 xwd.err)"
        fi
        ;;
    bus)
        read -r config server log <<<"$argument"
        if [ -n "$bus_pid" ]; then
            echo "error the bus is already up"
            continue
        fi
        rm -f bus bus.address server.out
        dbus-daemon --config-file="$config" --nofork --nopidfile --address="unix:path=$folder/bus" \
            --print-address=1 </dev/null >bus.address 2>>bus.err &
        bus_pid=$!
        if ! wait_for 100 test -s bus.address; then
            echo "error dbus-daemon did not start: $(tail -n 1 bus.err 2>/dev/null)"
            continue
        fi
        address=$(head -n 1 bus.address)
        DBUS_SESSION_BUS_ADDRESS=$address "$server" "$log" </dev/null >server.out 2>>server.err &
        server_pid=$!
        if ! wait_for 100 grep -qx ready server.out; then
            echo "error the notification service did not start: $(tail -n 1 server.err 2>/dev/null)"
            continue
        fi
        echo "ok $address"
        ;;
    busend)
        end_bus
        echo "ok"
        ;;
    bussignal)
        if [ -n "$bus_pid" ] && kill -s "$argument" "$bus_pid"; then
            echo "ok"
        else
            echo "error no bus to signal"
        fi
        ;;
    sni)
        if [ -z "$run_pid" ] || [ -z "$bus_pid" ]; then
            echo "error the program and the bus must be running"
            continue
        fi
        if ! command -v status-notifier-watcher >/dev/null || ! command -v gtk-sni-tray-standalone >/dev/null; then
            echo "skip: status-notifier-watcher or gtk-sni-tray-standalone is missing"
            continue
        fi
        DBUS_SESSION_BUS_ADDRESS="unix:path=$folder/bus" status-notifier-watcher </dev/null >>sni.out 2>>sni.err &
        sni_pids="$sni_pids $!"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$folder/bus" DISPLAY=":$x_display" XAUTHORITY="$x_auth" \
            gtk-sni-tray-standalone --bottom </dev/null >>sni.out 2>>sni.err &
        sni_pids="$sni_pids $!"
        if wait_for 300 sni_host_registered; then
            echo "ok"
        else
            echo "error the host did not register: $(tail -n 1 sni.err 2>/dev/null)"
        fi
        ;;
    snitems)
        echo "ok $(watcher_property RegisteredStatusNotifierItems | grep -o "'[^']*'" | grep -c .)"
        ;;
    signal)
        if [ -z "$program_pid" ]; then
            echo "error the program is not running"
        elif kill -s "$argument" "$program_pid"; then
            echo "ok"
        else
            echo "error kill -s $argument failed"
        fi
        ;;
    writable)
        if [ -z "$program_pid" ]; then
            echo "error the program is not running"
        elif why=$(nsenter -t "$program_pid" -m mount -o remount,bind,rw "$folder/$argument" 2>&1); then
            echo "ok"
        else
            echo "error $why" | tr '\n' ' '
            echo
        fi
        ;;
    quit)
        exit 0
        ;;
    *)
        echo "error unknown command: $command"
        ;;
    esac
done
