#!/usr/bin/env bash
# atspi_e2e.sh PROGRAM RASAPI32 CHECKER
#
# End to end: what a screen reader reads of the real program. The program runs under Xvfb on a session
# bus of its own, with the accessibility bus that the bus starts on demand; real keys (F10, Right, Down,
# Down, Return) open the settings window, and CHECKER reads the tree of both windows over AT-SPI and
# checks the names and roles. Exits 77 (skipped) when the machine lacks Xvfb, xdotool, the AT-SPI bus or
# its Python client.
set -u
program=$1
rasapi32=$2
checker=$3

skip() {
    echo "skipped: $*"
    exit 77
}
command -v Xvfb >/dev/null || skip "Xvfb is missing (Debian package xvfb)"
command -v xdotool >/dev/null || skip "xdotool is missing"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (Debian package dbus-bin)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the AT-SPI bus is missing (Debian package at-spi2-core)"
# The system's Python, which the Debian package serves (another one first in PATH may lack it).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is missing (Debian package python3-pyatspi)"

lib=$(dirname -- "$0")/../lib/desktop.sh
folder=$(mktemp -d "${TMPDIR:-/tmp}/dialmera-atspi-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/dialmera"
cp "$rasapi32" "$folder/librasapi32.so"
mkdir -m 700 "$folder/runtime"
mkdir "$folder/config" "$folder/x"

# Runs on the session bus: starts the X server and the program, types the keys, runs the checker.
# shellcheck disable=SC2016 # expanded by that shell
inner='
set -u
cd "$1"
checker=$2
python=$3
. "$4"
start_xvfb "$1/x" || exit 1
trap stop_xvfb EXIT
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR=$1/runtime XDG_CONFIG_HOME=$1/config \
    ./dialmera >program.out 2>program.err &
pid=$!
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window "$1")" ]; }
if ! wait_for 100 shown Dialmera; then
    echo "the main window did not show"; cat program.err; kill $pid; exit 1
fi
main=$(window Dialmera)
# Without a window manager the keys go where the pointer is; the server hands them on in order.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
for key in F10 Right Down Down Return; do xdotool key "$key"; done
if ! wait_for 100 shown Настройки; then
    echo "F10, Right, Down, Down, Return did not open the settings window"; kill $pid; exit 1
fi
"$python" "$checker" $pid
status=$?
kill $pid
wait $pid 2>/dev/null
exit $status
'
dbus-run-session -- bash -c "$inner" inner "$folder" "$checker" "$python" "$lib"
