#!/usr/bin/env bash
# tools/install-deps.sh [build|run|bench|fuzz|deb]
#
# Installs the Debian packages that are missing, and only those: "build" (the default) what building
# and testing need, "run" what the installed program needs at run time beyond its libraries (a viewer
# for its help file and the desktop's opener), "bench" what bench/idle_compare.sh runs (an X server,
# a standalone system tray, the X tools, strace and gdb), "fuzz" what `make fuzz` builds with (clang and
# its run-time libraries: libFuzzer and the sanitizers), "deb" what building and checking the Debian
# package needs beyond "build" (make deb, make test-deb); CI uses "fuzz" and "deb", neither "run" nor "bench".
set -euo pipefail
case ${1:-build} in
build)
    packages=(
        cmake g++ make pkg-config
        qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth xdotool x11-apps faketime iproute2 util-linux icewm
        fonts-dejavu-core fonts-liberation2
        fp-utils-3.2.2 librsvg2-bin
        dbus-daemon
        libchm-bin desktop-file-utils
        appstream man-db bash-completion
        # The tray tests: a session bus and its tools, a StatusNotifierItem watcher and host, an XEmbed
        # tray, a window manager without one, xprop.
        dbus-bin libglib2.0-bin haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
        trayer twm x11-utils
        # The accessibility test: the AT-SPI bus and registry, and the Python client that reads the tree.
        at-spi2-core python3-pyatspi
    )
    ;;
run)
    packages=(xchm xdg-utils file shared-mime-info fonts-liberation2)
    ;;
bench)
    packages=(xvfb xdotool x11-utils trayer strace gdb iproute2)
    ;;
fuzz)
    packages=(clang-14 libclang-rt-14-dev cmake make qt6-base-dev qt6-svg-dev)
    ;;
deb)
    packages=(debhelper dpkg-dev lintian)
    ;;
*)
    echo "usage: install-deps.sh [build|run|bench|fuzz|deb]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
