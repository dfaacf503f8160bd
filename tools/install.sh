#!/usr/bin/env bash
# tools/install.sh install BUILD_FOLDER
# tools/install.sh uninstall
#
# Installs Dialmera for the current user, without root:
#   PROGRAM_DIR (default $PREFIX/lib/dialmera)  dialmera, librasapi32.so and help.chm. The program
#       keeps its data files beside itself, so they live here too ("Data.data", "Process",
#       "Option.opt", "*.color", "rasapi32.conf", ...): this script never writes or removes them.
#   $PREFIX/bin/dialmera (PREFIX default $HOME/.local)  a symbolic link to the program.
#   ${XDG_DATA_HOME:-$HOME/.local/share}/applications/org.dialmera.Dialmera.desktop  the desktop menu
#       entry, named by the id the program gives its windows (Wayland's app id).
#   ${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/{scalable,32x32}/apps/dialmera.{svg,png}
#
# Installing again replaces the program's own files, each through a temporary name in its folder
# and a rename, so a running copy keeps its old files whole. Uninstalling removes the program's own
# files (and the autostart entry that names the removed program) and keeps the data; it refuses while
# Dialmera runs, which would write its autostart entry again.
set -euo pipefail

die() {
    echo "install.sh: $*" >&2
    exit 1
}

usage() { die "usage: install.sh install BUILD_FOLDER | install.sh uninstall"; }

[ -n "${HOME:-}" ] || die "HOME is not set"
prefix=$(realpath -m -- "${PREFIX:-$HOME/.local}")
program_dir=$(realpath -m -- "${PROGRAM_DIR:-$prefix/lib/dialmera}")
data_home=$(realpath -m -- "${XDG_DATA_HOME:-$HOME/.local/share}")
config_home=$(realpath -m -- "${XDG_CONFIG_HOME:-$HOME/.config}")

launcher="$prefix/bin/dialmera"
program="$program_dir/dialmera"
entry="$data_home/applications/org.dialmera.Dialmera.desktop"
old_entry="$data_home/applications/dialmera.desktop" # the name earlier versions gave the entry
icon_svg="$data_home/icons/hicolor/scalable/apps/dialmera.svg"
icon_png="$data_home/icons/hicolor/32x32/apps/dialmera.png"
autostart="$config_home/autostart/Dialmera.desktop"
# The lock a running Dialmera holds (the program's InstanceGuard::LockPath): in the runtime folder, or
# without one in a folder of the user's own under the cache folder.
if [[ ${XDG_RUNTIME_DIR:-} == /* ]]; then
    instance_lock="$XDG_RUNTIME_DIR/MYPROGRAM_CHECKEXIST"
elif [[ ${XDG_CACHE_HOME:-} == /* ]]; then
    instance_lock="$XDG_CACHE_HOME/dialmera/MYPROGRAM_CHECKEXIST"
else
    instance_lock="$HOME/.cache/dialmera/MYPROGRAM_CHECKEXIST"
fi
own_files=(dialmera librasapi32.so help.chm)
# As Debian's packages strip them (dh_strip): everything a program does not need to run; the symbols a
# shared library exports stay.
strip_program="--remove-section=.comment --remove-section=.note"
strip_library="--remove-section=.comment --remove-section=.note --strip-unneeded"
data_files=(Data.data Process Process.tmp DataCopy.data Option.opt rasapi32.conf)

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
SingleMainWindow=true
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
    set_help_viewer
    echo "Dialmera is installed in $program_dir; start it with $launcher or from the desktop menu."
    echo "Its journal and settings are kept in that folder."
}

# True when the desktop entry $1 starts the program, written either way an Exec key may name it.
names_program() {
    grep -qxF -e "Exec=$(exec_arg "$program")" -e "Exec=$program" -- "$1"
}

do_uninstall() {
    local name kept=() fd
    # A running Dialmera would write its autostart entry again at the next showing of its window, and
    # goes on running from deleted files: it is to be closed first ("Выход" in its menu).
    if [ -f "$instance_lock" ] && exec {fd}<"$instance_lock"; then
        if ! flock -n "$fd"; then
            echo "install.sh: Dialmera is running: quit it first (\"Выход\" in its tray menu), then uninstall again." >&2
            echo "Nothing was removed." >&2
            exit 1
        fi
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
    rmdir -- "$program_dir" 2>/dev/null || true

    echo "Dialmera is uninstalled."
    if [ -d "$program_dir" ]; then
        for name in "${data_files[@]}"; do
            [ -e "$program_dir/$name" ] && kept+=("$name")
        done
        for name in "$program_dir"/*.color; do
            [ -e "$name" ] && kept+=("$(basename -- "$name")")
        done
        echo "Your data stays in $program_dir${kept[*]+: ${kept[*]}}."
        echo "Installing again picks it up; delete that folder if you no longer need it."
    fi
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
