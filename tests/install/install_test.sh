#!/usr/bin/env bash
# install_test.sh SOURCE_FOLDER BUILD_FOLDER
#
# tools/install.sh into a temporary HOME, twice: with the default folders and XDG_DATA_HOME unset,
# and with every folder given, the program folder's name holding a blank, Cyrillic letters, a double
# quote, a dollar and a per cent sign. Each time: the installed launcher starts the program, which
# writes its files in the data folder ($XDG_DATA_HOME/dialmera, as the package's program does) and
# nowhere else; installing again, also while the program runs, replaces the program's own files and
# leaves the data files untouched; uninstalling removes the program's files and keeps the data. No
# display is needed: the program runs on Qt's offscreen platform.
set -u
src=$1
build=$(realpath -- "$2")
# shellcheck source=../lib/desktop.sh
. "$src/tests/lib/desktop.sh"
installer="$src/tools/install.sh"
failures=0
fail() {
    echo "FAIL [$variant]: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

command -v desktop-file-validate >/dev/null ||
    { echo "FAIL: desktop-file-validate (Debian package desktop-file-utils) is needed" >&2; exit 1; }

# Runs the installer in the variant's environment, its output in $tmp/out.
installer_env=()
installer() {
    env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" \
        "${variant_env[@]}" "${installer_env[@]}" bash "$installer" "$@" >"$tmp/out" 2>&1
}

# The one argument of an Exec line of a desktop entry, read back as the Desktop Entry format says:
# first the string escapes of the file, then the quoting of the argument, then %%.
exec_path() {
    local line value="" arg="" i c quoted=0
    line=$(grep -m1 '^Exec=' "$1") || return 1
    line=${line#Exec=}
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$c" = '\' ]; then
            i=$((i + 1))
            case ${line:i:1} in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; *) c=${line:i:1} ;; esac
        fi
        value+=$c
    done
    if [ "${value:0:1}" = '"' ]; then
        for ((i = 1; i < ${#value}; i++)); do
            c=${value:i:1}
            if [ "$c" = '\' ]; then
                i=$((i + 1))
                c=${value:i:1}
            elif [ "$c" = '"' ]; then
                quoted=1
                [ $((i + 1)) -eq ${#value} ] || return 1 # one argument only
                break
            fi
            arg+=$c
        done
        [ $quoted -eq 1 ] || return 1
    else
        arg=$value
    fi
    printf '%s' "${arg//%%/%}"
}

# The value of key $2 of desktop entry $1, its string escapes read back.
string_value() {
    local value
    value=$(grep -m1 "^$2=" "$1") || return 1
    value=${value#"$2="}
    value=${value//\\\\/\\}
    printf '%s' "$value"
}

validate() {
    local out
    out=$("$src/tools/validate-desktop-entry.sh" "$1") || fail "desktop-file-validate: $out"
}

# The data files in the build folder, if any, as they stand: the installed program must not touch them.
build_data() { stat -c '%n %s %Y %i' -- "$build/bin/Data.data" "$build/bin/Option.opt" 2>/dev/null; }
written() { [ -f "$datadir/Data.data" ] && [ -s "$datadir/Option.opt" ]; }
written_or_ended() { written || gone "$pid"; }

start_program() {
    (cd "$tmp/$variant" && exec env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$config" \
        XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "${variant_env[@]}" \
        "$prefix_used/bin/dialmera" 2>"$tmp/$variant/program.err") &
    pid=$!
}

# Sends SIGTERM and waits for the end; the program must end by that signal or by itself, not crash.
stop_program() {
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    pid=""
    [ $status -eq 0 ] || [ $status -eq 143 ] || fail "the program ended with status $status on SIGTERM"
}

# Size, time and inode of each file, and its bytes: a file left untouched keeps all of them.
fingerprint() {
    local f
    for f in "$@"; do
        printf '%s %s ' "$f" "$(stat -c '%s %Y %i' -- "$datadir/$f")"
        sha256sum <"$datadir/$f"
    done
}

# True when installed file $2 is build file $1: the same bytes, or for the program and the library the
# same code and data without the build's debugging symbols.
same_as_build() {
    case $(basename -- "$1") in
    dialmera | librasapi32.so)
        readelf -S -W "$2" | grep -qE ' \.(symtab|debug_[a-z]+) ' && return 1
        local section
        for section in .text .rodata .data; do
            cmp -s <(objcopy -O binary --only-section=$section "$1" /dev/stdout) \
                <(objcopy -O binary --only-section=$section "$2" /dev/stdout) || return 1
        done
        ;;
    *) cmp -s "$1" "$2" ;;
    esac
}

check_installed() {
    local f
    for f in dialmera librasapi32.so help.chm; do
        same_as_build "$build/bin/$f" "$dir/$f" || fail "$f in the program folder is not the build's, stripped"
    done
    [ -x "$dir/dialmera" ] || fail "the installed program is not executable"
    [ "$(realpath -- "$prefix_used/bin/dialmera")" = "$(realpath -- "$dir/dialmera")" ] ||
        fail "the launcher $prefix_used/bin/dialmera does not lead to the program"
    cmp -s "$build/icons/dialmera.svg" "$data_used/icons/hicolor/scalable/apps/dialmera.svg" ||
        fail "the scalable icon is not installed"
    cmp -s "$build/icons/dialmera.png" "$data_used/icons/hicolor/32x32/apps/dialmera.png" ||
        fail "the 32 x 32 icon is not installed"
    local entry="$data_used/applications/org.dialmera.Dialmera.desktop"
    if [ ! -f "$entry" ]; then
        fail "no desktop entry at $entry"
        return
    fi
    [ -e "$data_used/applications/dialmera.desktop" ] && fail "the entry of the old name is still there"
    validate "$entry"
    [ "$(exec_path "$entry")" = "$dir/dialmera" ] ||
        fail "the desktop entry's Exec '$(grep '^Exec=' "$entry")' does not name $dir/dialmera"
    [ "$(string_value "$entry" TryExec)" = "$dir/dialmera" ] ||
        fail "the desktop entry's TryExec '$(grep '^TryExec=' "$entry")' does not name $dir/dialmera"
    grep -qx 'Icon=dialmera' "$entry" || fail "the desktop entry's icon is not dialmera"
    # The windows' WM_CLASS is the application name Qt is given (tests/tray checks it on a real X server).
    grep -qx 'StartupWMClass=Dialmera' "$entry" || fail "the desktop entry's StartupWMClass is not Dialmera"
    grep -qx 'X-GNOME-SingleWindow=true' "$entry" || fail "the desktop entry does not say X-GNOME-SingleWindow=true"
    # The mark that makes this an installed copy, whose data live in the data folder.
    [ -f "$dir/installed" ] || fail "the program folder holds no mark of the install"
}

run_variant() {
    home="$tmp/$variant/home"
    config="$tmp/$variant/config"
    runtime="$tmp/$variant/run"
    mkdir -p "$home" "$config" "$runtime"
    chmod 700 "$runtime"
    local before_build
    before_build=$(build_data)

    # An entry under the name earlier versions gave it goes: two entries would show twice in the menu.
    mkdir -p "$data_used/applications"
    printf '[Desktop Entry]\nType=Application\nName=Dialmera\nExec=true\n' >"$data_used/applications/dialmera.desktop"
    installer install "$build" || { fail "install failed: $(cat "$tmp/out")"; return; }
    check_installed

    # First start: the program writes its files in the data folder, none beside itself.
    start_program
    wait_for 300 written_or_ended
    written || {
        fail "the program wrote no Data.data and Option.opt in $datadir: $(cat "$tmp/$variant/program.err")"
        return
    }
    local strays
    strays=$(find "$tmp/$variant" \( -name Data.data -o -name Option.opt -o -name '*.color' \) -not -path "$datadir/*")
    [ -z "$strays" ] || fail "data files outside the data folder: $strays"
    [ "$(stat -c %a -- "$datadir")" = 700 ] || fail "the data folder's mode is $(stat -c %a -- "$datadir"), not 700"
    [ "$(build_data)" = "$before_build" ] ||
        fail "the program wrote into the build folder"
    if [ -f "$config/autostart/Dialmera.desktop" ]; then
        [ "$(exec_path "$config/autostart/Dialmera.desktop")" = "$dir/dialmera" ] ||
            fail "the autostart entry does not name the installed program"
        [ "$(string_value "$config/autostart/Dialmera.desktop" TryExec)" = "$dir/dialmera" ] ||
            fail "the autostart entry's TryExec does not name the installed program"
    fi

    # Installing while it runs: each program file is replaced by a new one (renamed into place), while
    # the old one, still held here by a second link, keeps its bytes; the running program goes on.
    local f
    mkdir -p "$tmp/$variant/old"
    for f in dialmera librasapi32.so help.chm; do
        ln "$dir/$f" "$tmp/$variant/old/$f"
    done
    installer install "$build" || fail "installing over the running program failed: $(cat "$tmp/out")"
    for f in dialmera librasapi32.so help.chm; do
        [ "$dir/$f" -ef "$tmp/$variant/old/$f" ] && fail "installing again did not replace $f"
        same_as_build "$build/bin/$f" "$tmp/$variant/old/$f" || fail "installing again wrote into the old $f in place"
    done
    sleep 1 # proves that the running program goes on
    alive "$pid" || fail "the running program ended when it was installed over"

    # Uninstalling while it runs: refused, with a word on what to do, and nothing removed.
    local before_uninstall
    before_uninstall=$(find "$tmp/$variant" -path "$tmp/$variant/old" -prune -o -print | sort)
    if installer uninstall; then
        fail "uninstall went ahead while the program ran"
    else
        grep -q 'quit it first' "$tmp/out" || fail "the refused uninstall did not say why: $(cat "$tmp/out")"
    fi
    [ "$(find "$tmp/$variant" -path "$tmp/$variant/old" -prune -o -print | sort)" = "$before_uninstall" ] ||
        fail "the refused uninstall changed files"
    # Without a runtime folder the session's lock is looked for elsewhere; the data folder's lock still tells.
    local refused=0
    installer_env=(XDG_RUNTIME_DIR=)
    installer uninstall || refused=1
    installer_env=()
    if [ $refused -eq 0 ]; then
        fail "uninstall without XDG_RUNTIME_DIR went ahead while the program ran"
    else
        grep -q 'quit it first' "$tmp/out" || fail "the refused uninstall did not say why: $(cat "$tmp/out")"
    fi
    [ "$(find "$tmp/$variant" -path "$tmp/$variant/old" -prune -o -print | sort)" = "$before_uninstall" ] ||
        fail "the refused uninstall without XDG_RUNTIME_DIR changed files"
    alive "$pid" || fail "the program ended when uninstall was refused"
    stop_program

    # A known journal, checkpoint, settings, schemes, pattern file and limits, then install again.
    head -c 120 /dev/urandom >"$datadir/Data.data"
    head -c 40 /dev/urandom >"$datadir/Process"
    head -c 40 /dev/urandom >"$datadir/Process.tmp"
    head -c 80 /dev/urandom >"$datadir/DataCopy.data"
    printf '\x01\x02\x03\x00\x1F\x3A\x5F\x00\xD6\xE4\xF0\x00\xB8\xCF\xE6\x00\x8C\xAE\xD2\x00' >"$datadir/Море.color"
    printf '# test\nppp*\ntun*\n' >"$datadir/rasapi32.conf"
    printf 'month = 500\n' >"$datadir/limits.conf"
    printf 'x\n' >"$datadir/limits.state"
    local data=(Data.data Process Process.tmp DataCopy.data Option.opt Море.color rasapi32.conf limits.conf limits.state)
    [ -f "$datadir/Кирпич.color" ] && data+=(Кирпич.color)
    local kept
    kept=$(fingerprint "${data[@]}")
    printf 'x' >>"$dir/help.chm" # a damaged program file is put right
    sleep 1                      # a rewrite would show in the files' times
    installer install "$build" || fail "installing again failed: $(cat "$tmp/out")"
    check_installed
    [ "$(fingerprint "${data[@]}")" = "$kept" ] || fail "installing again touched the data files"

    # Uninstall: the program's files go, the data stays, and the output says where.
    installer uninstall || fail "uninstall failed: $(cat "$tmp/out")"
    local gone
    for gone in "$dir/dialmera" "$dir/librasapi32.so" "$dir/help.chm" "$prefix_used/bin/dialmera" \
        "$data_used/applications/org.dialmera.Dialmera.desktop" "$data_used/icons/hicolor/scalable/apps/dialmera.svg" \
        "$data_used/icons/hicolor/32x32/apps/dialmera.png" "$config/autostart/Dialmera.desktop"; do
        [ -e "$gone" ] || [ -L "$gone" ] && fail "uninstall left $gone"
    done
    [ "$(fingerprint "${data[@]}")" = "$kept" ] || fail "uninstall touched the data files"
    grep -qF -- "Your data stays in $datadir: ${data[*]:0:1}" "$tmp/out" ||
        fail "uninstall did not say where the data is: $(cat "$tmp/out")"
    # Every data file kept is named.
    local named
    named=$(sed -n "s|^Your data stays in $datadir: \(.*\)\.\$|\1|p" "$tmp/out")
    for f in "${data[@]}"; do
        [[ " $named " == *" $f "* ]] || fail "uninstall did not name $f: $(cat "$tmp/out")"
    done
    # Nothing of the program is left in its folder, which goes.
    [ ! -e "$dir" ] || fail "uninstall left the program folder: $(ls -A "$dir")"
}

# Default folders, XDG_DATA_HOME unset.
variant=defaults
variant_env=()
dir="$tmp/$variant/home/.local/lib/dialmera"
prefix_used="$tmp/$variant/home/.local"
data_used="$tmp/$variant/home/.local/share"
datadir="$data_used/dialmera"
run_variant

# Every folder given; a program folder whose name the desktop entry must quote.
variant=given
dir="$tmp/$variant/Мои программы/\"dial\" \$mera 100%"
prefix_used="$tmp/$variant/prefix"
data_used="$tmp/$variant/data"
datadir="$data_used/dialmera"
variant_env=(PROGRAM_DIR="$dir" PREFIX="$prefix_used" XDG_DATA_HOME="$data_used")
run_variant

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install, reinstall and uninstall: both variants pass"
