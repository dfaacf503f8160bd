#!/usr/bin/env bash
# tools/install-deps.sh [GROUP]...
#
# Installs the Debian packages of the groups named (by default "build" and "test") that are missing, and
# only those:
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
# apt-get waits up to DPKG_LOCK_TIMEOUT seconds (default 600) for the package lock when a software
# centre or unattended-upgrades holds it, instead of failing at once.
set -euo pipefail

group_packages() {
    case $1 in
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
            # The tray tests: a session bus and its tools, a StatusNotifierItem watcher and host, an XEmbed
            # tray, a window manager without one, xprop.
            dbus-bin libglib2.0-bin haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
            trayer twm x11-utils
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
        echo "usage: install-deps.sh [build|run|test|bench|fuzz|deb]..." >&2
        exit 2
        ;;
    esac
}

packages=()
[ $# -gt 0 ] || set -- build test
for group in "$@"; do
    group_packages "$group"
done
# One query for all of them: with nothing missing, make run starts sooner.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
    if [[ $installed != *" $p "* ]] && [[ " ${missing[*]} " != *" $p "* ]]; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root, or install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
lock=(-o "DPkg::Lock::Timeout=${DPKG_LOCK_TIMEOUT:-600}")
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
