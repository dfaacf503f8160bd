#!/usr/bin/env bash
# tools/build-deb-chroot.sh BUILD_FOLDER
#
# Builds the source package and the binary package in a clean Debian 12 chroot, as Debian's build
# machines do: only build-essential and what debian/control's Build-Depends names are installed, so a
# missing build dependency stops the build here. Root only (debootstrap, chroot, mount).
#
#   BUILD_FOLDER/chroot/base      a minimal Debian 12 made once by debootstrap (variant buildd) from
#                                 this machine's own apt sources; kept for the next run
#   BUILD_FOLDER/chroot/work      a fresh copy of it for each build, removed afterwards
#   BUILD_FOLDER/deb-chroot       the .dsc, the source tarball, the .deb, .buildinfo and .changes
#
# The build runs as an unprivileged user inside the chroot (Rules-Requires-Root: no).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: build-deb-chroot.sh BUILD_FOLDER" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "build-deb-chroot.sh: run as root (debootstrap and chroot need it)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "build-deb-chroot.sh: debootstrap is missing (tools/install-deps.sh deb)" >&2; exit 1; }

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "$1")
base="$build/chroot/base"
work="$build/chroot/work"
out="$build/deb-chroot"
suite=bookworm

# The mirror this machine installs from.
uri=$("$src/tools/debian-mirror.sh" $suite)
[ -n "$uri" ] || { echo "build-deb-chroot.sh: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l -- "${mounted[i]}" 2>/dev/null || true; done
    [ -d "$work" ] && rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT

# A run that was killed may have left its mounts: taken down before anything under the chroot is removed.
for m in dev proc; do
    if mountpoint -q -- "$work/$m" 2>/dev/null; then umount -l -- "$work/$m"; fi
done

start=$(date +%s)
if [ ! -x "$base/usr/bin/apt-get" ]; then
    echo "== debootstrap $suite from $uri into $base"
    rm -rf --one-file-system -- "$base"
    mkdir -p -- "$base"
    debootstrap --variant=buildd "$suite" "$base" "$uri"
fi
# The machine's own sources (its mirror, updates and security), so the chroot installs what this machine would.
rm -f -- "$base"/etc/apt/sources.list "$base"/etc/apt/sources.list.d/*
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && cp -- "$f" "$base${f}"
done

echo "== a fresh copy of the chroot"
rm -rf --one-file-system -- "$work"
cp -a -- "$base" "$work"
for m in proc dev; do
    mount --bind "/$m" "$work/$m"
    mounted+=("$work/$m")
done
cp -L -- /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true

in_chroot() { chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

# The sources as Debian would unpack them: the tree that debian/ describes, nothing of a build folder.
mkdir -p -- "$work/build/dialmera"
cp -a -- "$src/CMakeLists.txt" "$src/src" "$src/help" "$src/data" "$src/debian" "$work/build/dialmera/"
in_chroot useradd --create-home --uid 4242 builder
chown -R 4242:4242 "$work/build"

echo "== installing the build dependencies of debian/control"
in_chroot apt-get update -q
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends build-essential
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends /build/dialmera

echo "== dpkg-buildpackage (source and binary) as an unprivileged user"
chroot --userspec=4242:4242 "$work" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/builder LC_ALL=C.UTF-8 \
    DEB_BUILD_OPTIONS="parallel=$(nproc)" sh -c 'cd /build/dialmera && dpkg-buildpackage -us -uc'

rm -rf -- "$out"
mkdir -p -- "$out"
find "$work/build" -maxdepth 1 -type f -exec cp -- {} "$out/" \;
ls -- "$out"
echo "Built in a clean Debian 12 chroot in $(($(date +%s) - start)) s: $out"
