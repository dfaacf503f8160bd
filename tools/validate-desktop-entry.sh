#!/usr/bin/env bash
# tools/validate-desktop-entry.sh FILE
#
# Debian 12's desktop-file-validate, which must pass with exit status 0 and say nothing: no error, no
# warning, no hint. (SingleMainWindow, a key of the format's version 1.5, is an error to it; the entries
# say X-GNOME-SingleWindow, which GNOME reads, instead.)
set -uo pipefail
out=$(desktop-file-validate "$1" 2>&1)
status=$?
[ $status -eq 0 ] && [ -z "$out" ] || { printf '%s\n' "${out:-desktop-file-validate exited with status $status}"; exit 1; }
