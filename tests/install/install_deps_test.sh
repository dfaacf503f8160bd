#!/usr/bin/env bash
# install_deps_test.sh INSTALLER
#
# A fresh machine's path through tools/install-deps.sh (INSTALLER), proven on this one: the installer runs in
# a private mount namespace where dpkg's status (/var/lib/dpkg/status) is a copy from which some of its
# packages are missing, and where /usr/bin/apt-get is a recorder. The recorder notes every call (the user it
# runs as, DEBIAN_FRONTEND, its arguments), writes the noise apt writes, answers a simulation with one
# "Inst" line a package, and "installs" what it is asked for by putting those packages' entries back into
# the copy. Each case checks the installer's exit status, the packages it asked for (exactly the missing
# ones, each once), what reached the terminal (one line a step, no apt output) and, where it fails, that
# standard error says what failed and what to do.
#
# As root, one case runs as the user nobody through the real sudo, which a sudoers file of the namespace's
# own lets in: DEBIAN_FRONTEND must reach apt-get through sudo's cleaned environment. As another user the
# namespace is a user namespace's (unshare -rm) and that case is left out, saying so.
#
# STATUS_VIEW=FILE runs one more case against that status file as it is (say, a fresh machine's, kept from
# before its packages were installed): the installer must ask for exactly the packages of the groups that
# dpkg-query, reading that file, does not list as installed.
set -u
installer=$(realpath -- "$1")
failures=0
fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}

for tool in unshare dpkg-query awk; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
[ -f /var/lib/dpkg/status ] || skip "no dpkg status here: not a Debian machine"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dialmera-install-deps-XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
chmod 755 "$tmp"
# The installer as nobody may run it: the clone may lie where nobody may not enter.
mkdir -p "$tmp/tools"
cp -- "$installer" "$tmp/tools/install-deps.sh"
chmod 755 "$tmp/tools/install-deps.sh"
cp -- /var/lib/dpkg/status "$tmp/status.full"
chmod 644 "$tmp/status.full"

namespace=(unshare -m --propagation private)
as_root=1
if [ "$(id -u)" -ne 0 ]; then
    namespace=(unshare -rm --propagation private)
    as_root=0
fi
why=$("${namespace[@]}" true 2>&1) || skip "no private mount namespace here: $why"

# The recorder, with this run's paths written in: sudo hands it a cleaned environment.
cat >"$tmp/apt-get" <<EOF
#!/bin/bash
record=$tmp/calls
full=$tmp/status.full
view=$tmp/view
failing=$tmp/failing
EOF
cat >>"$tmp/apt-get" <<'EOF'
printf '%s|%s|%s\n' "$(id -u)" "${DEBIAN_FRONTEND:-}" "$*" >>"$record"
simulate=0 command="" packages=()
skip_value=0
for word in "$@"; do
    if [ $skip_value = 1 ]; then skip_value=0; continue; fi
    case $word in
    -o) skip_value=1 ;;
    -s | --simulate) simulate=1 ;;
    -*) ;;
    *) if [ -z "$command" ]; then command=$word; else packages+=("$word"); fi ;;
    esac
done
what=$command
[ $simulate = 1 ] && what=simulate
if [ -e "$failing" ] && [ "$(cat "$failing")" = "$what" ]; then
    echo "E: Unable to locate package recorder-$what"
    exit 100
fi
case $what in
update)
    for i in $(seq 30); do echo "Hit:$i http://deb.example/debian bookworm InRelease"; done
    ;;
simulate)
    for p in "${packages[@]}"; do echo "Inst $p (1.0 Debian:12)"; done
    ;;
install)
    for p in "${packages[@]}"; do echo "Get:1 http://deb.example/debian bookworm/main $p 1.0"; done
    for p in "${packages[@]}"; do echo "Setting up $p (1.0) ..."; done
    [ -e "$failing" ] && [ "$(cat "$failing")" = nothing ] && exit 0
    # Only ever into the copy: the real status is never written.
    [ /var/lib/dpkg/status -ef "$view" ] || { echo "the status is not the test's copy" >&2; exit 99; }
    # Their entries as the full status has them, in place of what the copy had of them.
    entries() {
        awk -v list=" ${packages[*]} " -v keep="$2" 'BEGIN { RS = ""; ORS = "\n\n" }
            { split($0, lines, "\n"); name = substr(lines[1], 10) } (index(list, " " name " ") > 0) != keep' "$1"
    }
    next=$(entries /var/lib/dpkg/status 1; entries "$full" 0)
    printf '%s\n\n' "$next" >/var/lib/dpkg/status
    ;;
esac
exit 0
EOF
chmod 755 "$tmp/apt-get"

# The sudoers file of the namespace: nobody may run anything as root without a password; sudo cleans the
# environment as Debian's own file has it.
cat >"$tmp/sudoers" <<'EOF'
Defaults env_reset
Defaults secure_path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
root ALL=(ALL:ALL) ALL
nobody ALL=(root) NOPASSWD: ALL
EOF
chmod 440 "$tmp/sudoers"

# Runs inside the namespace: the copy over dpkg's status, the recorder over apt-get, for nobody also the
# sudoers file; then the installer, as root or as nobody, with a clean environment.
cat >"$tmp/inner" <<'EOF'
set -u
tmp=$1 user=$2
shift 2
mount --bind "$tmp/view" /var/lib/dpkg/status || exit 90
[ /var/lib/dpkg/status -ef "$tmp/view" ] || exit 91
mount --bind "$tmp/apt-get" /usr/bin/apt-get || exit 92
run=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$tmp/home" LC_ALL=C.UTF-8 INSTALL_DEPS_LOG="$tmp/home/install-deps.log")
if [ "$user" = nobody ]; then
    mount --bind "$tmp/sudoers" /etc/sudoers || exit 93
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
fi
exec "${run[@]}" bash "$tmp/tools/install-deps.sh" "$@"
EOF

# The view: the full status without the entries of the packages in $1, and with those in $2 removed but
# for their configuration files ("deinstall ok config-files"), as dpkg leaves a removed package.
make_view() {
    awk -v gone=" $1 " -v removed=" $2 " 'BEGIN { RS = ""; ORS = "\n\n" }
        {
            split($0, lines, "\n")
            name = substr(lines[1], 10)
            if (index(gone, " " name " ")) next
            if (index(removed, " " name " ")) sub(/\nStatus: [^\n]*/, "\nStatus: deinstall ok config-files")
            print
        }' "$tmp/status.full" >"$tmp/view"
}

# installed PACKAGE: dpkg has it installed in the full status.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qx 'install ok installed'
}

# run_case NAME USER FAILING GROUPS... : the installer in the view, its output in $tmp/out, $tmp/err.
run_case() {
    case_name=$1
    local user=$2 failing=$3
    shift 3
    rm -rf -- "${tmp:?}/home" "$tmp/calls" "$tmp/failing"
    mkdir -p "$tmp/home"
    : >"$tmp/calls"
    chmod 666 "$tmp/calls" "$tmp/view"
    [ "$user" = nobody ] && chown 65534:65534 "$tmp/home"
    [ -n "$failing" ] && echo "$failing" >"$tmp/failing"
    "${namespace[@]}" bash "$tmp/inner" "$tmp" "$user" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ $status -lt 90 ] || [ $status -gt 93 ] || fail "the namespace could not be set up (status $status): $(cat "$tmp/err")"
}

# The calls that changed the machine (not the simulation), one line each: "UID|DEBIAN_FRONTEND|COMMAND".
real_calls() {
    awk -F'|' '{ n = split($3, w, " "); sim = 0; for (i = 1; i <= n; i++) if (w[i] == "-s") sim = 1
        if (!sim) print }' "$tmp/calls"
}
# The packages of the install call, in the order asked.
asked() {
    real_calls | awk -F'|' '{ n = split($3, w, " "); seen = 0; skip = 0
        for (i = 1; i <= n; i++) {
            if (skip) { skip = 0; continue }
            if (w[i] == "-o") { skip = 1; continue }
            if (w[i] ~ /^-/) continue
            if (seen) printf "%s ", w[i]
            if (w[i] == "install") seen = 1
        } }' | sed 's/ $//'
}
same_set() { [ "$(tr ' ' '\n' <<<"$1" | sort)" = "$(tr ' ' '\n' <<<"$2" | sort)" ]; }

# A successful run that asked for exactly $1 for groups described as $2 ("building and testing").
expect_installed() {
    local want=$1 what=$2 n
    n=$(wc -w <<<"$want")
    [ $status -eq 0 ] || fail "exited with status $status: $(cat "$tmp/err")"
    local got
    got=$(asked)
    same_set "$got" "$want" || fail "asked for \"$got\", not the missing \"$want\""
    [ "$(tr ' ' '\n' <<<"$got" | sort | uniq -d)" = "" ] || fail "asked for a package twice: $got"
    [ "$(real_calls | wc -l)" -eq 2 ] || fail "apt-get ran $(real_calls | wc -l) times for real: $(real_calls)"
    real_calls | head -n 1 | grep -q ' update$' ||
        fail "the first call was not the update: $(real_calls | head -n 1)"
    local who frontend
    while IFS='|' read -r who frontend _; do
        [ "$who" = 0 ] || fail "apt-get ran as user $who, not root"
        [ "$frontend" = noninteractive ] || fail "apt-get ran with DEBIAN_FRONTEND=\"$frontend\", not noninteractive"
    done < <(real_calls)
    local lines=("Updating the package lists (log: $tmp/home/install-deps.log)…" "Installing $n packages for $what…")
    [ "$user_line" = 1 ] && lines=("Installing Debian packages needs root: sudo may ask for your password." "${lines[@]}")
    [ "$(cat "$tmp/out")" = "$(printf '%s\n' "${lines[@]}")" ] ||
        fail "the terminal showed: $(cat "$tmp/out") [end]"
    grep -q 'Setting up\|Hit:' "$tmp/out" "$tmp/err" && fail "apt's output reached the terminal"
    grep -q '^Setting up' "$tmp/home/install-deps.log" 2>/dev/null || fail "apt's output is not in the log"
}

# A failed run: status 1, nothing but the step lines on standard output, and standard error naming $1
# and holding $2.
expect_failure() {
    [ $status -eq 1 ] || fail "exited with status $status, not 1: $(cat "$tmp/err")"
    grep -qF -- "$1" "$tmp/err" || fail "standard error does not say \"$1\": $(cat "$tmp/err")"
    grep -qF -- "$2" "$tmp/err" || fail "standard error does not say \"$2\": $(cat "$tmp/err")"
    grep -q 'Hit:\|Setting up' "$tmp/out" && fail "apt's output reached the terminal"
}

# The packages the cases take away: installed here, as the suite's own run installs them.
for p in g++ pkg-config make libgtest-dev libgmock-dev xvfb dbus-daemon; do
    installed "$p" || { echo "FAIL: $p is not installed here (tools/install-deps.sh build test)" >&2; exit 1; }
done
user_line=0

make_view "" ""
run_case "nothing missing" root "" build test
[ $status -eq 0 ] || fail "exited with status $status: $(cat "$tmp/err")"
[ -s "$tmp/calls" ] && fail "apt-get ran with nothing missing: $(cat "$tmp/calls")"
[ -s "$tmp/out" ] || [ -s "$tmp/err" ] && fail "it printed with nothing missing: $(cat "$tmp/out" "$tmp/err")"

make_view "g++ libgtest-dev xvfb dbus-daemon" ""
run_case "four missing" root "" build test
expect_installed "g++ libgtest-dev xvfb dbus-daemon" "building and testing"

make_view "make pkg-config" ""
run_case "make in two groups" root "" make build
expect_installed "make pkg-config" "running make and building"

make_view "libgmock-dev" "xvfb"
run_case "removed, its configuration kept" root "" build test
expect_installed "libgmock-dev xvfb" "building and testing"

if [ $as_root = 1 ] && [ -u /usr/bin/sudo ]; then
    make_view "g++ libgtest-dev xvfb dbus-daemon" ""
    user_line=1
    run_case "nobody through sudo" nobody "" build test
    expect_installed "g++ libgtest-dev xvfb dbus-daemon" "building and testing"
    user_line=0
else
    echo "the case through sudo is left out: it needs root and a setuid /usr/bin/sudo"
fi

make_view "g++ xvfb" ""
run_case "the install fails" root install build test
expect_failure "apt-get install failed (exit status 100)" "E: Unable to locate package recorder-install"
grep -qF "Packages asked for: g++ xvfb" "$tmp/err" || fail "standard error does not name the packages: $(cat "$tmp/err")"

make_view "g++ xvfb" ""
run_case "the update fails" root update build test
expect_failure "apt-get update failed (exit status 100)" "Check the network"
real_calls | grep -q ' install ' && fail "it went on to install after the update failed"

make_view "g++ xvfb" ""
run_case "apt-get says done and installs nothing" root nothing build test
expect_failure "these are still not installed: g++ xvfb" "sudo apt-get install g++ xvfb"

if [ -n "${STATUS_VIEW:-}" ]; then
    cp -- "$STATUS_VIEW" "$tmp/view"
    mkdir -p "$tmp/stateview/updates"
    cp -- "$STATUS_VIEW" "$tmp/stateview/status"
    groups=(build run test)
    # What that status lacks, by dpkg-query reading it one package at a time.
    wanted=$(env -i PATH=/usr/bin:/bin bash -c 'source <(sed -n "/^group_packages() {/,/^}/p" "$1"); shift
        packages=(); for g in "$@"; do group_packages "$g"; done; printf "%s\n" "${packages[@]}"' \
        _ "$tmp/tools/install-deps.sh" "${groups[@]}" | awk '!seen[$0]++')
    expected=""
    for p in $wanted; do
        dpkg-query --admindir="$tmp/stateview" -W -f='${Status}' "$p" 2>/dev/null | grep -qx 'install ok installed' ||
            expected+=" $p"
    done
    expected=${expected# }
    run_case "the status in $STATUS_VIEW" root "" "${groups[@]}"
    echo "$STATUS_VIEW: asked for $(wc -w <<<"$(asked)") packages: $(asked)"
    expect_installed "$expected" "building, running and testing"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install-deps.sh on a machine that lacks some of its packages: passed"
