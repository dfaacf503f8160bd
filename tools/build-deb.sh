#!/usr/bin/env bash
# tools/build-deb.sh BUILD_FOLDER
#
# Builds the Debian package with Debian's own tools (debian/, dpkg-buildpackage -b -us -uc) from a copy
# of the sources in BUILD_FOLDER/deb/dialmera, so the source tree gets nothing written into it and its
# parent folder nothing beside it. The package and its .changes and .buildinfo end up in BUILD_FOLDER/deb.
# The copy's folder stays the same from run to run, so a compiler cache finds its earlier work.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: build-deb.sh BUILD_FOLDER" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m -- "$1/deb")
stage="$out/dialmera"

rm -rf -- "$out"
mkdir -p -- "$stage"
cp -a -- "$src/CMakeLists.txt" "$src/src" "$src/help" "$src/data" "$src/debian" "$stage/"
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
(cd "$stage" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc)
rm -rf -- "$stage"
ls -- "$out"/dialmera_*.deb
