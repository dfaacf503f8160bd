#!/usr/bin/env bash
# help_test.sh HELP_SOURCE_FOLDER HELP_CHM
#
# The built help.chm is a compiled help file (ITSF) whose directory holds every page of the help
# folder, byte for byte, with its contents and index in the code page of its language (Russian,
# 0x419); and the sources themselves hang together: every page is in the project and the contents,
# and every link leads to a page and anchor that exist.
set -u
src=$1
chm=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

[ -f "$chm" ] || { echo "FAIL: no help file at $chm" >&2; exit 1; }
if ! command -v enum_chmLib >/dev/null || ! command -v extract_chmLib >/dev/null; then
    echo "FAIL: enum_chmLib and extract_chmLib (Debian package libchm-bin) are needed" >&2
    exit 1
fi

# Little-endian unsigned integer of $3 bytes at offset $2 of file $1.
uint() {
    local bytes value=0 i
    read -r -a bytes <<<"$(od -An -v -tu1 -j "$2" -N "$3" "$1")"
    for ((i = $3 - 1; i >= 0; i--)); do value=$((value * 256 + bytes[i])); done
    echo "$value"
}
text_at() { dd if="$1" bs=1 skip="$2" count="$3" status=none; }

# The ITSF header: signature, version 3, and its section table (at 0x38: offset and length of the
# header section, then of the directory) points to a directory that starts "ITSP".
[ "$(text_at "$chm" 0 4)" = ITSF ] || fail "help.chm does not start with the ITSF signature"
[ "$(uint "$chm" 4 4)" = 3 ] || fail "help.chm is not ITSF version 3"
directory=$(uint "$chm" $((0x48)) 8)
[ "$(text_at "$chm" "$directory" 4 2>/dev/null)" = ITSP ] || fail "no ITSP directory at offset $directory"
[ "$failures" -eq 0 ] || exit 1

mapfile -t pages < <(cd "$src" && ls -1 -- *.html)
[ ${#pages[@]} -ge 10 ] || fail "only ${#pages[@]} pages in $src"

# The directory, as chmlib reads it: every page with its size, and the help's system files.
enum_chmLib "$chm" >"$tmp/directory" || fail "chmlib cannot read the directory of help.chm"
listed() { awk -v name="/$1" '$NF == name && $3 == size' size="$2" "$tmp/directory" | grep -q .; }
for page in "${pages[@]}"; do
    listed "$page" "$(stat -c %s "$src/$page")" || fail "$page is not in help.chm with its size"
done
for name in '#SYSTEM' '#STRINGS' contents.hhc index.hhk; do
    awk -v name="/$name" '$NF == name' "$tmp/directory" | grep -q . || fail "$name is not in help.chm"
done

# Every page extracted is its source, byte for byte.
extract_chmLib "$chm" "$tmp/out" >/dev/null || fail "chmlib cannot extract help.chm"
for page in "${pages[@]}"; do
    cmp -s "$src/$page" "$tmp/out/$page" || fail "$page in help.chm differs from its source"
done
# The contents and the index went in as windows-1251 and say so.
for name in contents.hhc index.hhk; do
    iconv -f WINDOWS-1251 -t UTF-8 "$tmp/out/$name" | sed 's/charset=windows-1251/charset=utf-8/' >"$tmp/$name"
    cmp -s "$src/$name" "$tmp/$name" || fail "$name in help.chm is not its source in windows-1251"
done

# #SYSTEM: a 32-bit version, then records of a 16-bit code, a 16-bit length and the data. Code 4
# begins with the language; codes 0, 1 and 2 name the contents, the index and the first page.
system="$tmp/out/#SYSTEM"
declare -A record=()
offset=4
size=$(stat -c %s "$system")
while ((offset + 4 <= size)); do
    code=$(uint "$system" "$offset" 2)
    length=$(uint "$system" $((offset + 2)) 2)
    case $code in
    0 | 1 | 2) record[$code]=$(text_at "$system" $((offset + 4)) "$length" | tr -d '\0') ;;
    4) record[4]=$(uint "$system" $((offset + 4)) 4) ;;
    esac
    offset=$((offset + 4 + length))
done
[ "${record[4]:-}" = $((0x419)) ] || fail "the language of help.chm is '${record[4]:-}', not 0x419 (Russian)"
[ "${record[0]:-}" = contents.hhc ] || fail "help.chm names '${record[0]:-}' as its contents, not contents.hhc"
[ "${record[1]:-}" = index.hhk ] || fail "help.chm names '${record[1]:-}' as its index, not index.hhk"
[ "${record[2]:-}" = index.html ] || fail "help.chm opens at '${record[2]:-}', not index.html"

# The sources: every page is in the project's file list and in the contents.
files=$(sed -n '/^\[FILES\]/,/^\[/p' "$src/dialmera.hhp")
locals=$(grep -o 'name="Local" value="[^"]*"' "$src/contents.hhc" | sed 's/.*value="//; s/"$//')
for page in "${pages[@]}"; do
    grep -qxF -- "$page" <<<"$files" || fail "$page is not in the [FILES] of dialmera.hhp"
    grep -qxF -- "$page" <<<"$locals" || fail "$page is not in contents.hhc"
done
# Every link of a page, the contents and the index leads to a page, and to an anchor it has.
for file in "${pages[@]}" contents.hhc index.hhk; do
    grep -o -e 'href="[^"]*"' -e 'name="Local" value="[^"]*"' "$src/$file" | sed 's/.*"\([^"]*\)"$/\1/' |
        while read -r target; do
            case $target in *://* | mailto:*) continue ;; esac
            page=${target%%#*}
            anchor=${target#"$page"}
            [ -f "$src/${page:-$file}" ] || { echo "FAIL: $file links to missing $target" >&2; exit 1; }
            if [ -n "$anchor" ]; then
                grep -q "id=\"${anchor#\#}\"" "$src/${page:-$file}" ||
                    { echo "FAIL: $file links to missing anchor $target" >&2; exit 1; }
            fi
        done || failures=$((failures + 1))
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "help.chm: ${#pages[@]} pages, $(stat -c %s "$chm") bytes"
