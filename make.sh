#!/bin/sh
# ./make.sh [TARGET]...: make with this folder's Makefile, as the README's commands run it. A fresh Debian 12
# has no make: it is installed first (tools/install-deps.sh make, through sudo when not run as root), then
# make runs with the targets given. Once make is there, `make TARGET` does the same.
set -e
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
    tools/install-deps.sh make
fi
exec make "$@"
