#!/usr/bin/env bash
# tools/validate-desktop-entry.sh FILE
#
# desktop-file-validate, but for SingleMainWindow: the key came with version 1.5 of the Desktop Entry
# format, which Debian 12's validator (0.26) predates and reports as an unknown key. Prints what the
# validator found besides that and fails when it found anything.
set -uo pipefail
out=$(desktop-file-validate "$1" 2>&1 |
    grep -v 'key "SingleMainWindow" in group "Desktop Entry", but keys extending')
[ -z "$out" ] || { printf '%s\n' "$out"; exit 1; }
