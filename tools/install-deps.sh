#!/usr/bin/env bash
# tools/install-deps.sh [GROUP]...
#
# Installs the Debian packages of the groups named (by default "build" and "test") that are missing, and
# only those:
#   make   make itself, which a minimal Debian 12 lacks (./make.sh installs it before it runs make)
#   build  what compiling the program, its connection library and its help needs (make run, make deb)
#   run    what the installed program needs at run time beyond its libraries: a viewer for its help file
#          and the desktop's opener, the Wayland platform of Qt, its fonts (make run)
#   test   everything the tests need beyond "build" and "run" (make test, make build)
#   bench  what bench/idle_compare.sh runs (an X server, a standalone system tray, the X tools, strace, gdb)
#   fuzz   what `make fuzz` builds with (clang and its run-time libraries: libFuzzer and the sanitizers)
#   deb    what building and checking the Debian package needs beyond "build" (make deb, make test-deb,
#          make deb-chroot)
# CI uses "build", "run", "test", "fuzz" and "deb", not "bench".
#
# A package counts as there when dpkg has it installed ("install ok installed"); one that was removed
# with its configuration kept, or half installed, is installed again. With nothing missing it prints
# nothing. Otherwise apt-get runs (through sudo when not run as root, with DEBIAN_FRONTEND=noninteractive
# passed through sudo's cleaned environment), its output and dpkg's go to a log
# (INSTALL_DEPS_LOG, by default build/install-deps.log in this folder), and the terminal shows one line a
# step. Every failure says on standard error what failed and what to do, with the log's last lines, and
# exits 1; afterwards every package asked for must be installed, or that is a failure too.
#
# apt-get waits up to DPKG_LOCK_TIMEOUT seconds (default 600) for the package lock when a software
# centre or unattended-upgrades holds it, instead of failing at once.
set -uo pipefail

group_packages() {
    case $1 in
    make)
        packages+=(make)
        ;;
    build)
        packages+=(
            cmake g++ make pkg-config
            qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
            # The caption drag and the tray ask the X server directly.
            libxcb1-dev
            # The icon's PNG files and the help file (chmcmd).
            librsvg2-bin fp-utils-3.2.2
        )
        ;;
    run)
        packages+=(xchm xdg-utils file shared-mime-info fonts-liberation2 qt6-wayland)
        ;;
    test)
        packages+=(
            libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth xdotool x11-apps faketime iproute2 util-linux icewm
            fonts-dejavu-core fonts-liberation2
            dbus-daemon
            libchm-bin desktop-file-utils
            appstream man-db bash-completion
            # The installer's own test runs it through the real sudo.
            sudo
            # The tray tests: a session bus and its tools, a StatusNotifierItem watcher and host, an XEmbed
            # tray, a window manager without one, xprop.
            dbus-bin libglib2.0-bin haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
            trayer twm x11-utils
            # The source checks: the layers of the includes (Python) and the layout (clang-format).
            python3 clang-format-14
            # The accessibility test: the AT-SPI bus and registry, and the Python client that reads the tree.
            at-spi2-core python3-pyatspi
            # The Wayland tests: a headless compositor, its virtual keyboard and pointer tools, Qt's Wayland
            # platform, X on Wayland, and a second X11 window manager that moves windows on request.
            sway wtype qt6-wayland xwayland openbox
            # The desktop tests: GNOME Shell with its AppIndicator extension, KDE Plasma (KWin on Wayland,
            # kded5 with the StatusNotifierWatcher, plasmashell with its desktop shell and the activities, Qt 5's
            # Wayland platform for them).
            gnome-shell gnome-shell-extension-appindicator
            kwin-wayland kded5 plasma-workspace plasma-desktop kactivitymanagerd qtwayland5
        )
        ;;
    bench)
        packages+=(xvfb xdotool x11-utils trayer strace gdb iproute2)
        ;;
    fuzz)
        packages+=(clang-14 libclang-rt-14-dev cmake make qt6-base-dev qt6-svg-dev)
        ;;
    deb)
        packages+=(debhelper dpkg-dev lintian debootstrap)
        ;;
    *)
        echo "usage: install-deps.sh [make|build|run|test|bench|fuzz|deb]..." >&2
        exit 2
        ;;
    esac
}

# What each group is for, as the step's line says it.
purpose() {
    case $1 in
    make) echo "running make" ;;
    build) echo "building" ;;
    run) echo "running" ;;
    test) echo "testing" ;;
    bench) echo "the benchmarks" ;;
    fuzz) echo "fuzzing" ;;
    deb) echo "the Debian package" ;;
    esac
}

here=$(cd "$(dirname -- "$0")/.." && pwd)
log=${INSTALL_DEPS_LOG:-$here/build/install-deps.log}

fail() {
    echo "install-deps.sh: $1" >&2
    shift
    local line
    for line in "$@"; do
        echo "  $line" >&2
    done
    exit 1
}
# A failed step: what failed, the log's last lines, and what to do.
step_failed() {
    echo "install-deps.sh: $1 failed (exit status $2). The last lines of $log:" >&2
    tail -n 25 -- "$log" | sed 's/^/  | /' >&2
    shift 2
    local line
    for line in "$@"; do
        echo "  $line" >&2
    done
    exit 1
}

packages=()
[ $# -gt 0 ] || set -- build test
for group in "$@"; do
    group_packages "$group"
done
# Each package once, in the order the groups name them.
wanted=()
for p in "${packages[@]}"; do
    [[ " ${wanted[*]} " == *" $p "* ]] || wanted+=("$p")
done

command -v dpkg-query >/dev/null && command -v apt-get >/dev/null ||
    fail "dpkg-query and apt-get are missing: this installs Debian packages, on Debian 12." \
        "Elsewhere install these by hand: ${wanted[*]}"

# The packages of the list that dpkg has installed. One query for all of them: with nothing missing,
# make run starts sooner. dpkg-query exits 1 when it knows one of them not at all, and still lists the rest.
installed_now() {
    dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
        awk '$NF == "installed" && $(NF-1) == "ok" && $(NF-2) == "install" { printf " %s", $1 } END { print " " }'
}
missing_now() {
    local installed p
    installed=$(installed_now)
    missing=()
    for p in "${wanted[@]}"; do
        [[ $installed == *" $p "* ]] || missing+=("$p")
    done
}
missing_now
[ ${#missing[@]} -eq 0 ] && exit 0

# "building", "building and testing", "building, running and testing".
purposes=()
for group in "$@"; do
    g=$(purpose "$group")
    [[ " ${purposes[*]} " == *" $g "* ]] || purposes+=("$g")
done
what=${purposes[0]}
for ((i = 1; i < ${#purposes[@]}; i++)); do
    if ((i == ${#purposes[@]} - 1)); then what+=" and ${purposes[i]}"; else what+=", ${purposes[i]}"; fi
done

as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
        fail "${#missing[@]} Debian packages are missing and installing them needs root, but sudo is not installed." \
            "As root, run: apt-get install ${missing[*]}" \
            "or install sudo (as root: apt-get install sudo; adduser $(id -un) sudo; then log in again) and run this again."
    # sudo's env_reset drops the caller's environment: the frontend is set inside it.
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
    echo "Installing Debian packages needs root: sudo may ask for your password."
    # A command, not -v: that asks for the password whenever one of the user's sudoers lines wants one,
    # even where the line that matches says NOPASSWD.
    sudo true ||
        fail "sudo refused (wrong password, or $(id -un) may not use sudo)." \
            "Ask an administrator to add you to the group sudo (adduser $(id -un) sudo), or, as root, run:" \
            "apt-get install ${missing[*]}"
fi

mkdir -p -- "$(dirname -- "$log")" 2>/dev/null && : >>"$log" 2>/dev/null || log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX.log")
lock=(-o "DPkg::Lock::Timeout=${DPKG_LOCK_TIMEOUT:-600}")
{
    echo "== $(date '+%F %T') tools/install-deps.sh $*"
    echo "== missing: ${missing[*]}"
} >>"$log"

echo "Updating the package lists (log: $log)…"
"${as_root[@]}" apt-get "${lock[@]}" -q update >>"$log" 2>&1
status=$?
[ $status -eq 0 ] || step_failed "apt-get update" $status \
    "Check the network and the sources in /etc/apt/sources.list.d, then run this again."

# How many packages that is, with what they need: apt-get's simulation, which needs no root.
count=$(apt-get -s -q --no-install-recommends install "${missing[@]}" 2>>"$log" | grep -c '^Inst ')
[ "${count:-0}" -gt 0 ] || count=${#missing[@]}
if [ "$count" -eq 1 ]; then noun=package; else noun=packages; fi
echo "Installing $count $noun for $what…"
"${as_root[@]}" apt-get "${lock[@]}" -q -y --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    install "${missing[@]}" >>"$log" 2>&1
status=$?
[ $status -eq 0 ] || step_failed "apt-get install" $status \
    "Packages asked for: ${missing[*]}" \
    "Fix what the log names (a package lock held for long: wait and run this again; a broken package:" \
    "sudo apt-get -f install), then run this again."

asked=("${missing[@]}")
missing_now
[ ${#missing[@]} -eq 0 ] ||
    fail "apt-get installed, yet these are still not installed: ${missing[*]} (log: $log)." \
        "Install them by hand: sudo apt-get install ${missing[*]}"
echo "Installed: ${asked[*]}" >>"$log"
