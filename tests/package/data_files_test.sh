#!/usr/bin/env bash
# data_files_test.sh SOURCE_FOLDER
#
# The manual pages read by man without a warning, the AppStream metadata and the desktop entry valid
# with no error and no warning, and the names that tie them together in agreement: the desktop entry's
# file name is the metadata's id and launchable, and the versions are the program's.
set -u
src=$1
data="$src/data"
id=org.dialmera.Dialmera
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for tool in man appstreamcli desktop-file-validate; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
version=$(sed -n 's/^project(Dialmera VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

for page in dialmera.1 dialmera.ru.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$data/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$data/$page" 2>/dev/null)
    grep -q "Dialmera $version" <<<"$text" || fail "$page does not name version $version"
    # Set ragged-right: justified, man stretches the blanks between words.
    grep -qx '\.ad l' "$data/$page" || fail "$page is not set ragged-right (.ad l)"
    # Every option of the command line, the exit status and both cases of the data folder.
    for word in --export --from --to --report --chart --output --help --version -h -V DISPLAY WAYLAND_DISPLAY \
        XDG_DATA_HOME .local/share/dialmera \
        /etc/dialmera/rasapi32.conf Data.data Option.opt limits.conf; do
        grep -qF -- "$word" <<<"$text" || fail "$page does not mention $word"
    done
done

metainfo="$data/$id.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
grep -qE '^[EW]:' <<<"$out" && fail "appstreamcli: $out"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the launchable is not $id.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
grep -qF '<binary>dialmera</binary>' "$metainfo" || fail "the metadata does not provide the binary"

out=$("$src/tools/validate-desktop-entry.sh" "$data/$id.desktop") || fail "desktop-file-validate: $out"
grep -qx 'StartupWMClass=Dialmera' "$data/$id.desktop" || fail "the desktop entry's StartupWMClass is not Dialmera"
grep -qx 'X-GNOME-SingleWindow=true' "$data/$id.desktop" || fail "the desktop entry does not say the program has one main window"
grep -q '^SingleMainWindow=' "$data/$id.desktop" && fail "the desktop entry says SingleMainWindow, which Debian 12's desktop-file-validate rejects"
grep -qx 'Exec=dialmera' "$data/$id.desktop" || fail "the desktop entry does not start dialmera from the PATH"

[ $failures -eq 0 ] && echo "data files test passed"
exit $((failures > 0))
