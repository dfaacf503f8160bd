#!/usr/bin/env bash
# tools/install.sh install BUILD_FOLDER
# tools/install.sh uninstall
#
# Installs Dialmera for the current user, without root:
#   PROGRAM_DIR (default $PREFIX/lib/dialmera)  dialmera, librasapi32.so and help.chm, and the file
#       "installed", which tells the program that it is an installed copy: it then keeps its data
#       ("Data.data", "Process", "Option.opt", "*.color", "rasapi32.conf", "limits.conf",
#       "limits.state") in the data folder, ${XDG_DATA_HOME:-$HOME/.local/share}/dialmera, where the
#       package's program keeps them too.
#   $PREFIX/bin/dialmera (PREFIX default $HOME/.local)  a symbolic link to the program.
#   ${XDG_DATA_HOME:-$HOME/.local/share}/applications/org.dialmera.Dialmera.desktop  the desktop menu
#       entry, named by the id the program gives its windows (Wayland's app id).
#   ${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/{scalable,32x32}/apps/dialmera.{svg,png}
#
# Installing again replaces the program's own files, each through a temporary name in its folder
# and a rename, so a running copy keeps its old files whole. The data files that an earlier version kept
# in the program folder are moved into the data folder, once, never over a file already there, and only
# while no Dialmera runs. Uninstalling removes the program's own files (and the autostart entry that names
# the removed program) and keeps the data; it refuses while Dialmera runs, which would write its
# autostart entry again.
set -euo pipefail

die() {
    echo "install.sh: $*" >&2
    exit 1
}

usage() { die "usage: install.sh install BUILD_FOLDER | install.sh uninstall"; }

[ -n "${HOME:-}" ] || die "HOME is not set"
prefix=$(realpath -m -- "${PREFIX:-$HOME/.local}")
program_dir=$(realpath -m -- "${PROGRAM_DIR:-$prefix/lib/dialmera}")
# A relative XDG_DATA_HOME is ignored, as the program ignores it (src/base/DataFolderRule.cpp).
if [[ ${XDG_DATA_HOME:-} == /* ]]; then
    data_home=$(realpath -m -- "$XDG_DATA_HOME")
else
    data_home=$(realpath -m -- "$HOME/.local/share")
fi
data_folder="$data_home/dialmera"
config_home=$(realpath -m -- "${XDG_CONFIG_HOME:-$HOME/.config}")

launcher="$prefix/bin/dialmera"
program="$program_dir/dialmera"
entry="$data_home/applications/org.dialmera.Dialmera.desktop"
old_entry="$data_home/applications/dialmera.desktop" # the name earlier versions gave the entry
icon_svg="$data_home/icons/hicolor/scalable/apps/dialmera.svg"
icon_png="$data_home/icons/hicolor/32x32/apps/dialmera.png"
autostart="$config_home/autostart/Dialmera.desktop"
# The lock a running Dialmera holds (the program's FlockInstanceGuard::LockPath): in the runtime folder, or
# without one in a folder of the user's own under the cache folder.
if [[ ${XDG_RUNTIME_DIR:-} == /* ]]; then
    instance_lock="$XDG_RUNTIME_DIR/MYPROGRAM_CHECKEXIST"
elif [[ ${XDG_CACHE_HOME:-} == /* ]]; then
    instance_lock="$XDG_CACHE_HOME/dialmera/MYPROGRAM_CHECKEXIST"
else
    instance_lock="$HOME/.cache/dialmera/MYPROGRAM_CHECKEXIST"
fi
own_files=(dialmera librasapi32.so help.chm installed)
# As Debian's packages strip them (dh_strip): everything a program does not need to run; the symbols a
# shared library exports stay.
strip_program="--remove-section=.comment --remove-section=.note"
strip_library="--remove-section=.comment --remove-section=.note --strip-unneeded"
# The data files, the journal first: moved in this order, a move cut short leaves the journal where the
# program will look for it. The colour schemes ("*.color") go with them.
data_files=(Data.data Process Option.opt rasapi32.conf limits.conf limits.state)
# What else the program may leave in its data folder (what a crash left half written).
other_files=(Process.tmp DataCopy.data)

# A path goes into the desktop entry; one with a control character could not be written there.
case $program in
*[[:cntrl:]]*) die "the program folder's path holds a control character: $program_dir" ;;
esac

# One argument of an Exec key: quoted, with ", `, $ and \ escaped and % doubled, as the Desktop Entry
# format asks; then the backslashes escaped once more, as every string value of the file is.
exec_arg() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\`/\\\`}
    s=${s//\$/\\\$}
    s=${s//%/%%}
    s="\"$s\""
    printf '%s' "${s//\\/\\\\}"
}

# A path as a plain string value of a desktop entry: only the backslash is escaped.
string_value() { printf '%s' "${1//\\/\\\\}"; }

# Copies $1 to folder $2 under name $3 with mode $4: first to a temporary name in the same folder,
# then renamed over the old file in one step. With a fifth argument, the copy is stripped with these
# options of strip(1) before the rename: the debugging symbols stay in the build folder.
put_file() {
    local tmp
    mkdir -p -- "$2"
    tmp=$(mktemp -- "$2/.$3.XXXXXX")
    if ! cp -- "$1" "$tmp" || { [ -n "${5:-}" ] && ! strip $5 -- "$tmp"; } ||
        ! chmod "$4" -- "$tmp" || ! mv -f -T -- "$tmp" "$2/$3"; then
        rm -f -- "$tmp"
        die "cannot write $2/$3"
    fi
}

# Writes standard input to file $2 in folder $1, the same way.
put_text() {
    local tmp
    mkdir -p -- "$1"
    tmp=$(mktemp -- "$1/.$2.XXXXXX")
    if ! cat >"$tmp" || ! chmod 644 -- "$tmp" || ! mv -f -T -- "$tmp" "$1/$2"; then
        rm -f -- "$tmp"
        die "cannot write $1/$2"
    fi
}

# Makes $2 a symbolic link to $1, replacing what was there in one step.
put_link() {
    local dir tmp
    dir=$(dirname -- "$2")
    mkdir -p -- "$dir"
    tmp=$(mktemp -u -- "$dir/.dialmera.XXXXXX")
    if ! ln -s -- "$1" "$tmp" || ! mv -f -T -- "$tmp" "$2"; then
        rm -f -- "$tmp"
        die "cannot write $2"
    fi
}

desktop_entry() {
    cat <<EOF
[Desktop Entry]
Type=Application
Name=Dialmera
GenericName=Connection time and cost
GenericName[ru]=Учёт времени и стоимости подключений
Comment=Times the dial-up connection and prices every second under your tariffs
Comment[ru]=Считает время подключения к интернету и его стоимость по вашим тарифам
Exec=$(exec_arg "$program")
TryExec=$(string_value "$program")
Icon=dialmera
Terminal=false
StartupWMClass=Dialmera
X-GNOME-SingleWindow=true
Categories=Network;Dialup;
Keywords=dial-up;modem;ppp;tariff;internet;модем;тариф;подключение;
StartupNotify=false
EOF
}

# F1 hands help.chm to the desktop. Where nothing is set to open its type yet and a CHM viewer is
# installed, make that viewer the user's choice; a choice that exists is left alone.
set_help_viewer() {
    command -v xdg-mime >/dev/null || return 0
    local type app dir dirs
    type=$(xdg-mime query filetype "$program_dir/help.chm" 2>/dev/null) || type=""
    case $type in
    "" | text/* | application/octet-stream) type=application/vnd.ms-htmlhelp ;;
    esac
    [ -z "$(xdg-mime query default "$type" 2>/dev/null)" ] || return 0
    IFS=: read -r -a dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    for app in xchm.desktop kchmviewer.desktop; do
        for dir in "$data_home" "${dirs[@]}"; do
            [ -f "$dir/applications/$app" ] || continue
            xdg-mime default "$app" "$type" && echo "help.chm ($type) now opens with $app"
            return 0
        done
    done 2>/dev/null
    echo "Nothing opens help.chm ($type) yet: install a CHM viewer (tools/install-deps.sh run)."
}

do_install() {
    local build=$1 name
    for name in bin/dialmera bin/librasapi32.so bin/help.chm icons/dialmera.png icons/dialmera.svg; do
        [ -f "$build/$name" ] || die "$build/$name is missing: build first (make build)"
    done
    put_file "$build/bin/librasapi32.so" "$program_dir" librasapi32.so 755 "$strip_library"
    put_file "$build/bin/help.chm" "$program_dir" help.chm 644
    put_file "$build/bin/dialmera" "$program_dir" dialmera 755 "$strip_program"
    put_link "$program" "$launcher"
    put_file "$build/icons/dialmera.svg" "$(dirname -- "$icon_svg")" dialmera.svg 644
    put_file "$build/icons/dialmera.png" "$(dirname -- "$icon_png")" dialmera.png 644
    # Icon caches compare the folder's time with their own.
    touch -- "$data_home/icons/hicolor"
    desktop_entry | put_text "$(dirname -- "$entry")" "$(basename -- "$entry")"
    rm -f -- "$old_entry"
    mark_text | put_text "$program_dir" installed
    set_help_viewer
    move_data
    echo "Dialmera is installed in $program_dir; start it with $launcher or from the desktop menu."
    if [ -e "$program_dir/Data.data" ] || [ -L "$program_dir/Data.data" ]; then
        echo "Its journal and settings are kept in $program_dir."
    else
        echo "Its journal and settings are kept in $data_folder."
    fi
    path_hint
}

mark_text() {
    cat <<EOF
This copy of Dialmera was installed by make install (tools/install.sh).
It keeps its journal and settings in the data folder, \$XDG_DATA_HOME/dialmera
(by default ~/.local/share/dialmera), as the Debian package's copy does;
"dialmera --version" names the folder. make uninstall removes this file.
EOF
}

# Debian's ~/.profile puts ~/.local/bin on PATH at login when the folder exists: right after the first
# install it is not there yet.
path_hint() {
    case ":${PATH:-}:" in
    *":$prefix/bin:"* | *":$prefix/bin/:"*) return 0 ;;
    esac
    echo "$prefix/bin is not on your PATH yet (it will be after your next login when ~/.profile adds it)."
    echo "Until then start Dialmera from the desktop menu or as: $launcher"
}

# True when the lock file $1 is held by a running Dialmera (flock, as the program takes it).
lock_held() {
    local fd
    [ -f "$1" ] || return 1
    exec {fd}<"$1" || return 1
    if flock -n "$fd"; then
        exec {fd}<&-
        return 1
    fi
    exec {fd}<&-
    return 0
}

# True when a Dialmera runs for this user: the session's lock, or the lock of either folder its data may
# be in (two sessions, or no runtime folder, still share a data folder).
dialmera_running() {
    lock_held "$instance_lock" || lock_held "$program_dir/.dialmera.lock" || lock_held "$data_folder/.dialmera.lock"
}

# The data files of the program folder, as kept there by an earlier version, schemes included.
program_folder_data() {
    local name
    for name in "${data_files[@]}" "$program_dir"/*.color; do
        name=$(basename -- "$name")
        if [ -e "$program_dir/$name" ] || [ -L "$program_dir/$name" ]; then
            printf '%s\n' "$name"
        fi
    done
}

# An earlier per-user install kept the data beside the program: they go to the data folder, once.
move_data() {
    local names=() name moved=() left=()
    mapfile -t names < <(program_folder_data)
    [ ${#names[@]} -gt 0 ] || return 0
    if dialmera_running; then
        echo "Dialmera is running: its data stay in $program_dir for now. Quit it (\"Выход\" in its tray menu)"
        echo "and install again to move them to $data_folder."
        return 0
    fi
    if [ -e "$program_dir/Data.data" ] && { [ -e "$data_folder/Data.data" ] || [ -L "$data_folder/Data.data" ]; }; then
        echo "Both $program_dir and $data_folder hold a journal (Data.data): nothing was moved, and this copy"
        echo "keeps using its own in $program_dir. Move one of them away and install again to use one folder."
        return 0
    fi
    mkdir -p -- "$data_home"
    mkdir -p -m 700 -- "$data_folder" || die "cannot make the data folder $data_folder"
    for name in "${names[@]}"; do
        if [ -e "$data_folder/$name" ] || [ -L "$data_folder/$name" ]; then
            left+=("$name")
        elif mv -n -T -- "$program_dir/$name" "$data_folder/$name" && [ ! -e "$program_dir/$name" ] &&
            [ ! -L "$program_dir/$name" ]; then
            moved+=("$name")
        else
            left+=("$name")
        fi
    done
    [ ${#moved[@]} -eq 0 ] || echo "Moved your data from $program_dir to $data_folder: ${moved[*]}"
    [ ${#left[@]} -eq 0 ] ||
        echo "Left in $program_dir, as $data_folder already holds a file of that name: ${left[*]}"
}

# True when the desktop entry $1 starts the program, written either way an Exec key may name it.
names_program() {
    grep -qxF -e "Exec=$(exec_arg "$program")" -e "Exec=$program" -- "$1"
}

# The data files in folder $1, and what a crash left half written there.
kept_in() {
    local name kept=()
    for name in "${data_files[@]}" "$1"/*.color "${other_files[@]}"; do
        name=$(basename -- "$name")
        if [ -e "$1/$name" ] || [ -L "$1/$name" ]; then
            kept+=("$name")
        fi
    done
    printf '%s' "${kept[*]}"
}

do_uninstall() {
    local name kept folder
    # A running Dialmera would write its autostart entry again at the next showing of its window, and
    # goes on running from deleted files: it is to be closed first ("Выход" in its menu). Its session's
    # lock is not enough: without a runtime folder it lies elsewhere; the data folder's lock is always there.
    if dialmera_running; then
        echo "install.sh: Dialmera is running: quit it first (\"Выход\" in its tray menu), then uninstall again." >&2
        echo "Nothing was removed." >&2
        exit 1
    fi
    for name in "${own_files[@]}"; do
        rm -f -- "$program_dir/$name"
        rm -f -- "$program_dir/.$name".??????
    done
    if [ -L "$launcher" ] && [ "$(readlink -- "$launcher")" = "$program" ]; then
        rm -f -- "$launcher"
    elif [ -e "$launcher" ] || [ -L "$launcher" ]; then
        echo "Left $launcher alone: it does not lead to $program."
    fi
    rm -f -- "$entry" "$old_entry" "$icon_svg" "$icon_png"
    # Started at every login, it would only fail now.
    if [ -f "$autostart" ] && names_program "$autostart"; then
        rm -f -- "$autostart"
    fi
    # The lock of an earlier version's data goes with the folder once no data is left beside it.
    if [ -z "$(kept_in "$program_dir")" ]; then
        rm -f -- "$program_dir/.dialmera.lock"
    fi
    rmdir -- "$program_dir" 2>/dev/null || true

    echo "Dialmera is uninstalled."
    for folder in "$program_dir" "$data_folder"; do
        [ -d "$folder" ] || continue
        kept=$(kept_in "$folder")
        [ -n "$kept" ] || continue
        echo "Your data stays in $folder: $kept."
        echo "Installing again, or the Debian package, picks it up; delete that folder if you no longer need it."
    done
}

case ${1:-} in
install)
    [ $# -eq 2 ] || usage
    do_install "$2"
    ;;
uninstall)
    [ $# -eq 1 ] || usage
    do_uninstall
    ;;
*) usage ;;
esac
