#!/usr/bin/env bash
# tools/fresh-check.sh FOLDER
#
# The README's two commands on a fresh machine, as a new user follows them: a minimal Debian 12
# (debootstrap, variant minbase, from this machine's apt sources) with only git and sudo added and a user
# with sudo rights, entered as a machine of its own (its own mount, process, host name and IPC namespaces,
# its root put in place with pivot_root, so that the tests' user namespaces work there as on a real
# machine; a plain chroot refuses them). This machine's network is its network. The repository is cloned
# into the user's home from this clone's current branch; then, as that user:
#
#   ./make.sh run    on an X server of this machine (Xvfb from tests/lib, with the XEmbed tray trayer):
#                    until the icon is docked in the tray, then "Выход" from the icon's menu, answered Yes
#   ./make.sh test
#
# Prints a table: each step's exit status and time, the lines the first run printed, whether the icon was
# docked, and the tests' summary. Root only; takes many minutes and downloads some hundred megabytes; not
# part of CI.
#
#   FOLDER/base     the minimal Debian 12 as debootstrap made it; kept for the next run (FRESH_NEW_BASE=1
#                   makes it again)
#   FOLDER/machine  this run's copy of it, removed at the end (FRESH_KEEP=1 keeps it)
#   FOLDER/*.log    each step's output; FOLDER/table.txt the table
#
# JOBS, when set, reaches make in the machine (how many compilers and tests run at once; make's default
# there is every core).
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: fresh-check.sh FOLDER" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-check.sh: run as root (debootstrap, namespaces, mounts)" >&2; exit 1; }
for tool in debootstrap unshare nsenter git Xvfb trayer xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || {
        echo "fresh-check.sh: $tool is missing (tools/install-deps.sh deb test)" >&2
        exit 1
    }
done

src=$(cd "$(dirname -- "$0")/.." && pwd)
# shellcheck source=../tests/lib/desktop.sh
. "$src/tests/lib/desktop.sh"
out=$(realpath -m -- "$1")
base=$out/base
machine=$out/machine
suite=bookworm
user=newuser
uid=4711
home=/home/$user
mkdir -p -- "$out"
rm -f -- "$out"/*.log "$out/table.txt"

rows=()
# step NAME COMMAND...: runs the command, its output in FOLDER/NAME.log; a row of the table.
step() {
    local name=$1 t0 t1 status
    shift
    t0=$(_desktop_now)
    "$@" >"$out/$name.log" 2>&1
    status=$?
    t1=$(_desktop_now)
    rows+=("$(printf '%-28s %6s %9s' "$name" "$status" "$(seconds $((t1 - t0)))")")
    echo "== $name: exit $status after $(seconds $((t1 - t0))) s (log: $out/$name.log)"
    return $status
}
seconds() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }

init_pid=""
xvfb_dir=$out/x
cleanup() {
    local p
    [ -n "${make_run_pid:-}" ] && kill "$make_run_pid" 2>/dev/null
    # Ending the machine's first process ends every process of the machine.
    [ -n "$init_pid" ] && kill -KILL "$init_pid" 2>/dev/null && wait "$init_pid" 2>/dev/null
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
    stop_xvfb
    if [ "${FRESH_KEEP:-}" != 1 ] && [ -d "$machine" ]; then
        # Nothing may be mounted there any more before it goes.
        if ! grep -q " $machine" /proc/self/mounts; then rm -rf --one-file-system -- "$machine"; fi
    fi
}
helpers=()
trap cleanup EXIT
trap 'exit 1' INT TERM

debootstrap_base() {
    local uri
    uri=$("$src/tools/debian-mirror.sh" $suite)
    [ -n "$uri" ] || { echo "no Debian mirror in /etc/apt/sources.list*"; return 1; }
    rm -rf --one-file-system -- "$base"
    mkdir -p -- "$base"
    debootstrap --variant=minbase "$suite" "$base" "$uri"
}
if [ "${FRESH_NEW_BASE:-}" = 1 ] || [ ! -x "$base/usr/bin/apt-get" ]; then
    step debootstrap debootstrap_base || exit 1
else
    rows+=("$(printf '%-28s %6s %9s' "debootstrap (kept)" 0 -)")
fi

# The machine: a copy of the base with this machine's apt sources and name resolution.
prepare() {
    rm -rf --one-file-system -- "$machine"
    cp -a -- "$base" "$machine" || return 1
    rm -f -- "$machine"/etc/apt/sources.list "$machine"/etc/apt/sources.list.d/*
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && cp -- "$f" "$machine$f"
    done
    cp -L -- /etc/resolv.conf "$machine/etc/resolv.conf"
    echo fresh-debian >"$machine/etc/hostname"
    printf '127.0.0.1 localhost\n127.0.1.1 fresh-debian\n::1 localhost ip6-localhost ip6-loopback\n' >"$machine/etc/hosts"
    mkdir -p "$machine/var/lib/fresh-check"
}
step prepare prepare || exit 1

# The machine's first process: it puts the machine's root in place and then only waits, reaping what is
# left to it. Everything runs in the host's network namespace (the network, and the X server's abstract
# socket); /tmp, /run and /dev/shm are the machine's own.
cat >"$out/init.sh" <<'EOF'
set -eu
root=$1
mount --make-rprivate /
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
mkdir -p "$root/run/lock"
cd "$root"
mkdir -p .host
pivot_root . .host
cd /
umount -l /.host
rmdir /.host
echo up >/var/lib/fresh-check/init
trap 'exit 0' TERM
while :; do
    sleep 3600 &
    wait $! || true
done
EOF
start_machine() {
    unshare --mount --pid --uts --ipc --fork --kill-child bash "$out/init.sh" "$machine" >"$out/init.log" 2>&1 &
    init_pid=$!
    wait_for 300 test -e "$machine/var/lib/fresh-check/init" || {
        echo "the machine did not come up: $(cat "$out/init.log")"
        return 1
    }
}
# The machine's first process (the child of unshare), whose namespaces and root the steps enter.
machine_pid() { cat /proc/"$init_pid"/task/"$init_pid"/children 2>/dev/null | awk '{ print $1 }'; }
in_machine() {
    nsenter -t "$(machine_pid)" -m -p -u -i -r -w \
        /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
step machine start_machine || exit 1
hostname_there=$(in_machine sh -c 'hostname fresh-debian && hostname')
[ "$hostname_there" = fresh-debian ] || echo "warning: the machine's host name is \"$hostname_there\""

# What the README asks to have: git and sudo, a user who may use sudo (without a password: no one is
# there to type it), a login's runtime folder.
add_git_sudo_user() {
    in_machine apt-get -q update &&
        in_machine env DEBIAN_FRONTEND=noninteractive apt-get -q -y install git sudo &&
        in_machine apt-get clean &&
        in_machine useradd --create-home --shell /bin/bash --uid $uid --groups sudo $user &&
        in_machine sh -c "echo '$user ALL=(ALL:ALL) NOPASSWD: ALL' >/etc/sudoers.d/$user && chmod 440 /etc/sudoers.d/$user" &&
        in_machine install -d -m 700 -o $user -g $user /run/user/$uid
}
step git-sudo-user add_git_sudo_user || exit 1
in_machine dpkg-query -W -f='${Package}\n' | sort >"$out/packages-before.txt"

branch=$(git -C "$src" rev-parse --abbrev-ref HEAD)
commit=$(git -C "$src" rev-parse HEAD)
clone() {
    # From a copy of this clone's branch, as the user would clone the project's (git refuses a repository
    # of another user's): the files are the user's.
    in_machine mkdir -p /var/lib/fresh-check/repo &&
        git clone --quiet --bare --branch "$branch" -- "$src" "$machine/var/lib/fresh-check/repo/dialmera.git" &&
        chown -R $uid:$uid "$machine/var/lib/fresh-check/repo" &&
        in_machine su - $user -c "git clone --quiet --branch $branch /var/lib/fresh-check/repo/dialmera.git dialmera" &&
        in_machine su - $user -c "git -C dialmera log -1 --format=%H"
}
step clone clone || exit 1

# As the user, as a login gives: the home, the runtime folder, a display for the program.
as_user() {
    in_machine runuser -u $user -- env -i HOME=$home USER=$user LOGNAME=$user SHELL=/bin/bash \
        PATH=/usr/local/bin:/usr/bin:/bin:/usr/games LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/$uid \
        ${JOBS:+JOBS=$JOBS} "$@"
}

# The desktop the user sees the program on: an X server of this machine with a tray.
mkdir -p "$xvfb_dir"
start_xvfb "$xvfb_dir" || exit 1
helpers+=("$xvfb_pid")
# The cookie for any host name (family "wild"): the machine has a host name of its own.
xauth -f "$XAUTHORITY" nlist | sed 's/^..../ffff/' |
    xauth -q -f "$machine/var/lib/fresh-check/xauthority" nmerge - 2>"$out/xauth.log" ||
    { echo "fresh-check.sh: no authority file for the machine: $(cat "$out/xauth.log")" >&2; exit 1; }
chmod 644 "$machine/var/lib/fresh-check/xauthority"
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >"$out/trayer.log" 2>&1 &
helpers+=($!)
tray_window() { xdotool search --onlyvisible --class '^trayer$' 2>/dev/null | head -n 1; }
tray_up() { [ -n "$(tray_window)" ]; }
wait_for 100 tray_up || { echo "trayer did not come up: $(cat "$out/trayer.log")" >&2; exit 1; }

# The icon: a window of the program's class among the tray's children.
docked_icon() {
    local tray id
    tray=$(tray_window) || return 1
    for id in $(xwininfo -tree -id "$tray" 2>/dev/null | grep -o '0x[0-9a-f]*' | tail -n +2); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"Dialmera"' && { echo "$id"; return 0; }
    done
    return 1
}
menu_shown() {
    local id
    for id in $(xdotool search --onlyvisible --class '^Dialmera$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
question() { xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null | head -n 1; }
question_shown() { [ -n "$(question)" ]; }
make_run_ended() { gone "$make_run_pid"; }

# ./make.sh run: until the icon is docked, then "Выход" from its menu, the question answered Yes.
make_run() {
    local t0 icon
    t0=$(_desktop_now)
    as_user DISPLAY="$DISPLAY" XAUTHORITY=/var/lib/fresh-check/xauthority \
        bash -c 'cd ~/dialmera && exec ./make.sh run' >"$out/make-run.out" 2>&1 &
    make_run_pid=$!
    # The first run builds the program: minutes.
    wait_for 36000 eval 'docked_icon >/dev/null || make_run_ended' || { echo "no icon after an hour"; return 1; }
    if ! icon=$(docked_icon); then
        wait "$make_run_pid"
        echo "make run ended with status $? before the icon docked"
        return 1
    fi
    docked_after=$(seconds $(($(_desktop_now) - t0)))
    echo "the icon was docked in the tray after $docked_after s: window $icon, $(xprop -id "$icon" WM_CLASS)"
    xwininfo -tree -id "$(tray_window)" | grep -i dialmera
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    wait_for 100 menu_shown || { echo "a right click on the icon showed no menu"; return 1; }
    # The menu's last item, "Выход".
    xdotool key Up Return
    wait_for 100 question_shown || { echo "\"Выход\" asked nothing"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$(question)")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Return
    wait_for 300 make_run_ended || { echo "make run did not end after \"Выход\""; return 1; }
    wait "$make_run_pid"
    local status=$?
    make_run_pid=""
    return $status
}
docked_after=-
step make-run make_run
run_status=$?
run_lines=$(wc -l <"$out/make-run.out")

step make-test as_user bash -c 'cd ~/dialmera && exec ./make.sh test'
summary=$(grep -E 'tests passed|tests failed out of' "$out/make-test.log" | tail -n 1)
in_machine dpkg-query -W -f='${Package}\n' | sort >"$out/packages-after.txt"

{
    echo "A minimal Debian 12 (debootstrap --variant=minbase $suite) with git and sudo, user $user with sudo rights;"
    echo "the repository cloned at $branch ($commit)."
    echo
    printf '%-28s %6s %9s\n' step exit seconds
    printf '%s\n' "${rows[@]}"
    echo
    echo "./make.sh run printed $run_lines lines (exit $run_status); the icon docked in trayer after $docked_after s."
    echo "./make.sh test: $summary"
    echo "packages: $(wc -l <"$out/packages-before.txt") with git and sudo, $(wc -l <"$out/packages-after.txt") after both commands"
} | tee "$out/table.txt"
[ "$run_status" -eq 0 ] && [ "$(grep -c '^make-test  *0 ' <<<"$(printf '%s\n' "${rows[@]}")")" -eq 1 ]
