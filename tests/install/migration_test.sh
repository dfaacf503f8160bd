#!/usr/bin/env bash
# migration_test.sh SOURCE_FOLDER BUILD_FOLDER
#
# A user of an earlier per-user install moves on, in a fresh home: the old install kept its journal,
# checkpoint, settings, schemes, pattern file and limits beside the program in ~/.local/lib/dialmera.
# tools/install.sh (what `make install` runs) installs over it: it says what it moved, the files are in
# ~/.local/share/dialmera byte for byte, the program folder keeps none, and both the per-user program
# and a copy laid out as the package lays it out (a program folder its user cannot write, as
# /usr/lib/dialmera) read the same journal there. Installing again moves nothing more; a journal already
# in the data folder is never overwritten. Runs as "nobody" when started as root: the superuser could
# write the package's folder.
set -u
src=$1
build=$(realpath -- "$2")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d /tmp/dialmera-migration-XXXXXX)
trap 'chmod -R u+w -- "$tmp" 2>/dev/null; rm -rf -- "$tmp"' EXIT
chmod 755 "$tmp"
# What the user runs is copied into this test's folder: the clone may lie where the user cannot reach
# it (a home of mode 0700).
staged="$tmp/staged"
mkdir -p "$staged/tools" "$staged/build/bin" "$staged/build/icons"
cp -- "$src/tools/install.sh" "$staged/tools/"
cp -- "$build/bin/dialmera" "$build/bin/librasapi32.so" "$build/bin/help.chm" "$staged/build/bin/"
cp -- "$build/icons/dialmera.svg" "$build/icons/dialmera.png" "$staged/build/icons/"
chmod -R a+rX -- "$staged"
src=$staged
build=$staged/build
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
home="$tmp/home"
runtime="$tmp/run"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
[ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$home" "$runtime"

# Runs a command as the user in the fresh home, its output in $tmp/out.
user() {
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C.UTF-8 \
        ASAN_OPTIONS=detect_leaks=0 "$@" >"$tmp/out" 2>&1
}

old="$home/.local/lib/dialmera"
data="$home/.local/share/dialmera"

# The old install: its program and, beside it, its data. Two journal records of 15.12.2026 (days since
# 30.12.1899, times as fractions of a day, money), a checkpoint, settings, a scheme, patterns and limits.
user mkdir -p "$old"
user cp "$build/bin/dialmera" "$build/bin/librasapi32.so" "$old/"
journal_bytes() {
    python3 -c '
import struct, sys
day = 46371.0
recs = [(day, 8/24, 8/24 + 600/86400, 600/86400, 1.5), (day, 9/24, 9/24 + 61/86400, 61/86400, 0.25)]
sys.stdout.buffer.write(b"".join(struct.pack("<5d", *r) for r in recs))'
}
journal_bytes | user tee "$old/Data.data" >/dev/null
user sh -c 'head -c 40 /dev/urandom >"$1/Process"; head -c 300 /dev/urandom >"$1/Option.opt"' sh "$old"
user sh -c 'printf "\001\002\003\000" >"$1/Море.color"; printf "ppp*\ntun*\n" >"$1/rasapi32.conf"' sh "$old"
user sh -c 'printf "month = 520\n" >"$1/limits.conf"; printf "announced\n" >"$1/limits.state"' sh "$old"
files=(Data.data Process Option.opt Море.color rasapi32.conf limits.conf limits.state)
sums() { (cd "$1" && sha256sum -- "${files[@]}"); }
before=$(sums "$old")

# The old install's own program reads its journal beside itself.
user "$old/dialmera" --export csv || fail "the old install did not export: $(cat "$tmp/out")"
expected=$(cat "$tmp/out")
grep -q '^2026-12-15,08:00:00,08:10:00,600,1.5' <<<"$expected" || fail "the old journal reads as: $expected"

user bash "$src/tools/install.sh" install "$build" || fail "install failed: $(cat "$tmp/out")"
out=$(cat "$tmp/out")
grep -qF "Moved your data from $old to $data: Data.data Process Option.opt rasapi32.conf limits.conf limits.state Море.color" \
    <<<"$out" || fail "install did not say what it moved: $out"
grep -qF "Its journal and settings are kept in $data." <<<"$out" || fail "install did not name the data folder: $out"
grep -qF "$home/.local/bin is not on your PATH yet" <<<"$out" || fail "install did not say the PATH lacks ~/.local/bin: $out"
grep -qF "start Dialmera from the desktop menu or as: $home/.local/bin/dialmera" <<<"$out" ||
    fail "install did not say how to start the program: $out"
[ "$(sums "$data")" = "$before" ] || fail "the data files are not the old ones, byte for byte"
for f in "${files[@]}"; do
    [ -e "$old/$f" ] && fail "$f is still in the program folder"
done
[ "$(stat -c %a -- "$data")" = 700 ] || fail "the data folder's mode is $(stat -c %a -- "$data")"

# The per-user program now reads the data folder.
user "$home/.local/bin/dialmera" --version
grep -qxF "Папка данных: $data" "$tmp/out" || fail "the installed program's data folder: $(cat "$tmp/out")"
user "$home/.local/bin/dialmera" --export csv
[ "$(cat "$tmp/out")" = "$expected" ] || fail "the installed program reads another journal: $(cat "$tmp/out")"

# The package's copy: a program folder its user cannot write, with nothing in it but the program.
pkg="$tmp/package/lib/dialmera"
mkdir -p "$pkg"
cp "$build/bin/dialmera" "$build/bin/librasapi32.so" "$pkg/"
chmod 555 "$pkg"
user "$pkg/dialmera" --version
grep -qxF "Папка данных: $data" "$tmp/out" || fail "the package's program's data folder: $(cat "$tmp/out")"
user "$pkg/dialmera" --export csv
[ "$(cat "$tmp/out")" = "$expected" ] || fail "the package's program reads another journal: $(cat "$tmp/out")"
user "$pkg/dialmera" --report 12.2026
grep -q 'month = 520\|520' "$tmp/out" || fail "the package's program does not read the moved limits: $(cat "$tmp/out")"

# Installing again moves nothing, and says nothing of it.
user bash "$src/tools/install.sh" install "$build" || fail "installing again failed: $(cat "$tmp/out")"
grep -q '^Moved' "$tmp/out" && fail "installing again moved something: $(cat "$tmp/out")"

# An old journal beside a journal already in the data folder: neither is overwritten, nothing moves, and
# the per-user copy keeps reading its own journal where it is.
user sh -c 'head -c 40 /dev/urandom >"$1/Data.data"; printf x >"$1/Option.opt"' sh "$old"
second=$(cd "$old" && sha256sum Data.data Option.opt)
user bash "$src/tools/install.sh" install "$build" || fail "installing beside two journals failed: $(cat "$tmp/out")"
grep -q 'nothing was moved' "$tmp/out" || fail "install did not say that nothing moved: $(cat "$tmp/out")"
[ "$(sums "$data")" = "$before" ] || fail "a data file in the data folder was overwritten"
[ "$(cd "$old" && sha256sum Data.data Option.opt)" = "$second" ] || fail "the program folder's journal changed"
user "$home/.local/bin/dialmera" --version
grep -qxF "Папка данных: $old" "$tmp/out" || fail "a journal beside the program is not its data: $(cat "$tmp/out")"

chmod 755 "$pkg"
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "migration of an earlier per-user install: passed"
