#!/usr/bin/env bash
# package_test.sh DEB_FOLDER
#
# The Debian package that `make deb` built into DEB_FOLDER, checked as a user gets it: its version is the
# program's, lintian finds no error and no warning, it holds what a system install needs (stripped, its
# pattern file a conffile); then, as root, apt-get installs it on this machine, the installed program
# tells its data folder from /usr/bin, starts for a normal user and writes that user's data into the
# user's data folder (mode 0700), and remove and purge leave that data as they found it.
set -u
folder=$(realpath -- "${1:?usage: package_test.sh DEB_FOLDER}")
src=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/desktop.sh
. "$src/tests/lib/desktop.sh"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
version=$(sed -n 's/^project(Dialmera VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb="$folder/dialmera_${version}_$arch.deb"
changes="$folder/dialmera_${version}_$arch.changes"
[ -f "$deb" ] || { echo "FAIL: $deb is missing (the program's version is $version)" >&2; exit 1; }
[ "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)" = "$version" ] ||
    fail "debian/changelog's version is not the program's $version"

tmp=$(mktemp -d)
installed=""
cleanup() {
    [ -n "$installed" ] && apt-get purge -y -qq -o DPkg::Lock::Timeout=300 dialmera >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT

echo "== lintian"
if ! lintian --fail-on error,warning --show-overrides --tag-display-limit 0 "$changes" >"$tmp/lintian" 2>&1; then
    fail "lintian: $(cat "$tmp/lintian")"
fi
cat "$tmp/lintian"

echo "== contents"
dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./|/|' >"$tmp/contents"
for size in 16 22 24 32 48 64 128 256; do
    echo "/usr/share/icons/hicolor/${size}x$size/apps/dialmera.png"
done >"$tmp/expected"
cat >>"$tmp/expected" <<'LIST'
/etc/dialmera/rasapi32.conf
/usr/bin/dialmera -> ../lib/dialmera/dialmera
/usr/lib/dialmera/dialmera
/usr/lib/dialmera/librasapi32.so
/usr/lib/dialmera/help.chm
/usr/share/applications/org.dialmera.Dialmera.desktop
/usr/share/metainfo/org.dialmera.Dialmera.metainfo.xml
/usr/share/icons/hicolor/scalable/apps/dialmera.svg
/usr/share/man/man1/dialmera.1.gz
/usr/share/man/ru/man1/dialmera.1.gz
/usr/share/bash-completion/completions/dialmera
/usr/share/doc/dialmera/copyright
/usr/share/doc/dialmera/changelog.gz
LIST
while read -r line; do
    grep -qxF -- "$line" "$tmp/contents" || fail "the package lacks $line"
done <"$tmp/expected"
dpkg-deb -e "$deb" "$tmp/control"
grep -qxF /etc/dialmera/rasapi32.conf "$tmp/control/conffiles" || fail "/etc/dialmera/rasapi32.conf is no conffile"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "Depends lacks the libraries: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland, xchm, xdg-utils" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
dpkg-deb -x "$deb" "$tmp/root"
for f in dialmera librasapi32.so; do
    readelf -S "$tmp/root/usr/lib/dialmera/$f" | grep -qE '\.(symtab|debug_info)' && fail "$f is not stripped"
done
ls "$folder"/dialmera-dbgsym_"${version}"_"$arch".*deb >/dev/null 2>&1 || fail "no -dbgsym package beside it"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package on this machine needs root" >&2
    exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' dialmera 2>/dev/null | grep -q 'ok installed'; then
    fail "a dialmera package is installed here already; this test installs and purges its own: remove it first"
    exit 1
fi

echo "== install"
installed=yes
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 \
    "$deb" >"$tmp/apt" 2>&1; then
    fail "apt-get install: $(cat "$tmp/apt")"
    exit 1
fi

# A normal user, "nobody", with a home of its own.
home="$tmp/home"
mkdir -p "$home"
chown 65534:65534 "$home"
chmod 755 "$tmp"
as_user() {
    local run=(setpriv --reuid=65534 --regid=65534 --clear-groups
        env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" LC_ALL=C.UTF-8 "$@")
    # In a subshell (started in the background, or read for its output) the command takes the subshell's
    # place, so the pid the caller holds is the program's own and a kill reaches it.
    if [ "$BASH_SUBSHELL" -gt 0 ]; then exec "${run[@]}"; fi
    "${run[@]}"
}
data="$home/.local/share/dialmera"

out=$(env -i PATH=/usr/bin:/bin HOME="$tmp/roothome" /usr/bin/dialmera --version) || fail "dialmera --version as root failed"
# Even the superuser, who could write /usr/lib/dialmera, keeps its data out of the system's tree.
[ "$out" = "dialmera (Dialmera) $version"$'\n'"Папка данных: $tmp/roothome/.local/share/dialmera" ] ||
    fail "dialmera --version as root: $out"
out=$(as_user /usr/bin/dialmera --version) || fail "dialmera --version as a user failed"
[ "$out" = "dialmera (Dialmera) $version"$'\n'"Папка данных: $data" ] || fail "dialmera --version as a user: $out"
[ ! -e "$home/.local" ] || fail "the command line made the data folder"

"$src/tools/validate-desktop-entry.sh" /usr/share/applications/org.dialmera.Dialmera.desktop ||
    fail "the desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/org.dialmera.Dialmera.metainfo.xml >"$tmp/as" 2>&1 ||
    fail "appstreamcli: $(cat "$tmp/as")"
for page in /usr/share/man/man1/dialmera.1.gz /usr/share/man/ru/man1/dialmera.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

echo "== the tray program, for a user"
as_user QT_QPA_PLATFORM=offscreen /usr/bin/dialmera >"$tmp/program.out" 2>&1 &
pid=$!
written() { [ -f "$data/Data.data" ] && [ -f "$data/Option.opt" ] && [ -f "$data/Кирпич.color" ]; }
wait_for 200 written
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
# The installed program's processes alone: other tests on the machine run their own copies as the same user.
installed_programs() {
    local p
    for p in $(pgrep -u 65534 -x dialmera); do
        if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = /usr/lib/dialmera/dialmera ]; then echo "$p"; fi
    done
}
left=$(installed_programs)
if [ -n "$left" ]; then
    fail "the tray program outlived its kill: $left"
    kill -KILL $left 2>/dev/null
fi
for f in Data.data Option.opt Кирпич.color; do
    [ -f "$data/$f" ] || fail "the program wrote no $f into $data: $(cat "$tmp/program.out")"
done
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder's mode is $(stat -c %a "$data"), not 700"
[ "$(stat -c %u "$data/Option.opt")" = 65534 ] || fail "the settings do not belong to the user"
ls -A /usr/lib/dialmera | sort | tr '\n' ' ' | grep -qx 'dialmera help.chm librasapi32.so ' ||
    fail "the program folder changed: $(ls -A /usr/lib/dialmera)"
echo 'tun*' >"$data/rasapi32.conf"
(cd "$home" && find . -type f -exec sha256sum {} + | sort) >"$tmp/before"

echo "== remove and purge"
apt-get remove -y -qq -o DPkg::Lock::Timeout=300 dialmera >/dev/null 2>&1 || fail "apt-get remove failed"
[ ! -e /usr/bin/dialmera ] && [ ! -e /usr/lib/dialmera ] || fail "remove left the program"
[ -f /etc/dialmera/rasapi32.conf ] || fail "remove took the administrator's pattern file"
(cd "$home" && find . -type f -exec sha256sum {} + | sort) | cmp -s - "$tmp/before" || fail "remove touched the user's data"
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 dialmera >/dev/null 2>&1 || fail "apt-get purge failed"
installed=""
[ ! -e /etc/dialmera ] || fail "purge left /etc/dialmera"
(cd "$home" && find . -type f -exec sha256sum {} + | sort) | cmp -s - "$tmp/before" || fail "purge touched the user's data"

[ $failures -eq 0 ] && echo "package test passed"
exit $((failures > 0))
