#!/usr/bin/env bash
# tools/debian-mirror.sh SUITE
#
# Prints the Debian mirror this machine installs from: the first Debian entry of its apt sources, deb822 or
# one-line (for SUITE there). Prints nothing and exits 1 when there is none. What debootstrap takes, for
# tools/build-deb-chroot.sh and tools/fresh-check.sh.
set -u
suite=$1
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
        awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list
    fi
} | head -n 1 | grep .
