#!/usr/bin/env bash
# bench/idle_compare.sh BUILD_DIR [SECONDS=120] [ROUNDS=5]
#
# Idle cost of the program against the floor: BUILD_DIR/bin/dialmera (with its librasapi32.so) and the
# floor program (bench/idle/floor_tray.cpp: a tray icon, one window of text drawn at start and hidden into
# the tray, and every 500 ms the connection library loaded, RasEnumConnectionsA called and the library
# released, as the probe must) run side by under one Xvfb with a real system tray (trayer, an XEmbed tray), on the same Qt platform (xcb),
# with no link up. After a warm-up, in which the program hides its window into the tray, both are
# measured over the same SECONDS; every round starts the X server, the tray and both programs afresh.
#
# What is measured, per process:
#   CPU      every thread, those that end while measured included: the task clock that perf stat counts
#            over the whole of SECONDS (without perf, utime+stime of /proc/PID/stat, in clock ticks); the
#            ratio over the windows WINDOWS (seconds since the start of measuring) and the threads' shares
#            come from /proc/PID/task/*/schedstat, the live threads only;
#   wake-ups context switches per second, every thread: perf stat's count (without perf, the voluntary
#            and other switches of /proc/PID/task/*/status, the live threads);
#   memory   at the end: VmRSS of /proc/PID/status is the figure held against the goal; Pss and the
#            private pages (Private_Clean + Private_Dirty) of /proc/PID/smaps_rollup are shown beside it,
#            and the mappings that make most of the difference in VmRSS (first round);
#   faults   minor and major page faults (minflt, majflt of /proc/PID/stat) per tick while measured.
# Prints each round, the medians over the rounds and whether they are within the goals: CPU and VmRSS
# at most 1.2 times the floor's, wake-ups at most 1.05 times.
#
# Then, in a separate pass that no CPU figure includes, each process is traced for TRACE_SECONDS:
# system calls with strace -c -f, and allocations (malloc, calloc, realloc) counted with gdb breakpoints,
# both per 500 ms tick.
#
# Environment:
#   FLOOR          the floor program (default BUILD_DIR/bench/floor_tray)
#   WARMUP         seconds between starting the programs and measuring (default 5)
#   WINDOWS        the CPU windows, seconds, ascending, none beyond SECONDS (default "30 60 120")
#   TRACE_SECONDS  length of each tracing pass; 0 skips tracing (default 10)
#
# Nothing of the user's is touched: the program runs from a copy in a temporary folder, which is also
# HOME and every XDG folder of both programs, and no session bus is used. Everything started here
# and the temporary folder are removed on exit, Ctrl-C included. Missing tools (the tray, strace,
# gdb) are installed through tools/install-deps.sh bench, which says what it installs. The machine's
# load average is printed at the start, at each round and at the end: figures taken under load are noisy.
set -u

readonly TICK_MS=500 # both programs' timer period: figures "per tick" are per 500 ms
readonly CPU_GOAL=1.2 RSS_GOAL=1.2 WAKE_GOAL=1.05

usage() {
    echo "usage: idle_compare.sh BUILD_DIR [SECONDS=120] [ROUNDS=5]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 3 ] || usage
build=$1
seconds=${2:-120}
rounds=${3:-5}
warmup=${WARMUP:-5}
trace_seconds=${TRACE_SECONDS:-10}
for n in "$seconds" "$rounds" "$warmup" "$trace_seconds"; do
    [[ $n =~ ^[0-9]+$ ]] || usage
done
[ "$seconds" -gt 0 ] && [ "$rounds" -gt 0 ] || usage
# The windows that fit in SECONDS, and SECONDS itself as the last.
windows=()
for w in ${WINDOWS:-30 60 120}; do
    [[ $w =~ ^[0-9]+$ ]] && [ "$w" -gt 0 ] || usage
    [ "$w" -lt "$seconds" ] && { [ ${#windows[@]} -eq 0 ] || [ "$w" -gt "${windows[-1]}" ]; } && windows+=("$w")
done
windows+=("$seconds")

program=$build/bin/dialmera
library=$build/bin/librasapi32.so
floor=${FLOOR:-$build/bench/floor_tray}
for f in "$program" "$library" "$floor"; do
    [ -f "$f" ] || {
        echo "missing: $f (build dialmera, rasapi32 and floor_tray first)" >&2
        exit 2
    }
done
program=$(realpath "$program") library=$(realpath "$library") floor=$(realpath "$floor")

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/../tools/install-deps.sh" bench || exit 1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dialmera-idle.XXXXXX") || exit 1
started=() # every process started here, ended on exit

stop_all() {
    local pid
    for pid in "${started[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${started[@]}"; do
        wait_for 30 gone "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    started=()
}
# Waits for process $1, started here, to end and forgets it, so that its id is never signalled again.
reap() {
    local pid kept=()
    wait "$1" 2>/dev/null
    for pid in "${started[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    started=("${kept[@]}")
}
cleanup() {
    stop_all
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_for, alive and gone, as the shell tests have them.
# shellcheck source=../tests/lib/desktop.sh
. "$(dirname -- "$0")/../tests/lib/desktop.sh"
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# CPU of every thread of process $1, one line each: "TID NANOSECONDS RUNS NAME". RUNS (times the
# thread was put on a CPU) is "-" when the kernel keeps no schedstat and utime+stime stand in.
cpu_sample() {
    local task tid ns wait runs comm rest hz
    hz=$(getconf CLK_TCK)
    for task in /proc/"$1"/task/*; do
        tid=${task##*/}
        read -r comm <"$task/comm" 2>/dev/null || continue
        if read -r ns wait runs <"$task/schedstat" 2>/dev/null; then
            :
        else
            read -r rest <"$task/stat" 2>/dev/null || continue
            rest=${rest##*) } # after the name, which may hold blanks
            read -r -a f <<<"$rest"
            ns=$(((f[11] + f[12]) * 1000000000 / hz))
            runs=-
        fi
        echo "$tid $ns $runs $comm"
    done
}

# Differences between two samples per thread (a thread new in the second counts from zero):
# "TID NANOSECONDS RUNS NAME".
cpu_delta() {
    awk 'NR == FNR { ns[$1] = $2; runs[$1] = $3; next }
         { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
           r = ($3 == "-" || runs[$1] == "-") ? "-" : $3 - runs[$1]
           print $1, $2 - ns[$1], r, name }' "$1" "$2"
}

# "MINOR MAJOR" page faults of process $1 (minflt and majflt of /proc/PID/stat).
# CPU nanoseconds of process $1, all its threads, those that have ended included (utime+stime of
# /proc/PID/stat, in clock ticks).
proc_cpu_ns() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / hz }' "/proc/$1/stat"; }
# Context switches of process $1's live threads, voluntary and not: each is a wake-up or a preemption.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '$1 ~ /ctxt_switches:$/ { s += $2 } END { print s + 0 }'; }
faults() { awk '{ sub(/.*\) /, ""); print $8, $10 }' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
pss_kb() { awk '$1 == "Pss:" { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
private_kb() { awk '$1 == "Private_Clean:" || $1 == "Private_Dirty:" { s += $2; n++ } END { if (n) print s }' \
    "/proc/$1/smaps_rollup" 2>/dev/null; }
# Resident kB of process $1 by mapping (the file's name, or [heap], [stack], [anon] ...): "NAME KB".
rss_by_mapping() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anon]"; sub(/.*\//, "", name) }
         $1 == "Rss:" { kb[name] += $2 } END { for (n in kb) print n, kb[n] }' "/proc/$1/smaps" 2>/dev/null | sort
}
# The mappings that make most of the difference in resident memory between processes $1 and $2.
rss_difference() {
    join -a1 -a2 -e0 -o 0,1.2,2.2 <(rss_by_mapping "$1") <(rss_by_mapping "$2") |
        awk '{ d = $2 - $3; if (d != 0) printf "%d %s %d %d\n", d, $1, $2, $3 }' | sort -k1,1nr | head -"$3"
}

# Top-level windows of process $1 and their state, from _NET_WM_PID, one line each:
# "WINDOW shown|hidden|embedded" (embedded: mapped inside another client's window, the tray's).
windows_of() {
    local w parent state
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
        parent=$(xwininfo -id "$w" -children 2>/dev/null | grep 'Parent window id:')
        state=$(xwininfo -id "$w" 2>/dev/null | awk '/Map State:/ { print $3 }')
        if [[ $parent == *"(the root window)"* ]]; then
            [ "$state" = IsViewable ] && echo "$(printf 0x%x "$w") shown" || echo "$(printf 0x%x "$w") hidden"
        elif [ "$state" = IsViewable ]; then
            echo "$(printf 0x%x "$w") embedded"
        fi
    done
}
# The program sits in the tray: its main window exists and is unmapped, nothing of it is shown, and
# its icon is embedded in the tray.
in_tray() {
    local states
    states=$(windows_of "$1")
    ! grep -q ' shown$' <<<"$states" && grep -q ' embedded$' <<<"$states" &&
        { [ "$2" = icon-only ] || grep -q ' hidden$' <<<"$states"; }
}
# Windows of process $1 in state $2, on one line.
windows_in() { windows_of "$1" | awk -v state="$2" '$2 == state { print $1 }' | paste -sd' '; }
tray_ready() { xdotool search --onlyvisible --class '^trayer$' >/dev/null 2>&1; }

# Traces the system calls of process $1 with strace for $trace_seconds into $2; writes the wall
# seconds traced into $2.seconds.
trace_syscalls() {
    local start end tracer
    strace -f -c -o "$2" -p "$1" 2>/dev/null &
    tracer=$!
    started+=("$tracer")
    start=$(date +%s.%N)
    sleep "$trace_seconds"
    kill -INT "$tracer" 2>/dev/null
    wait_for 100 gone "$tracer" || kill -KILL "$tracer" 2>/dev/null
    reap "$tracer"
    end=$(date +%s.%N)
    calc "%.3f\n" "$end - $start" >"$2.seconds"
}
# "CALLS LIST" from an strace -c summary: all calls, and the calls as NAME:COUNT, most frequent first
# (at most sixteen).
syscall_summary() {
    awk '$NF == "total" { total = $4; next }
         $1 ~ /^[0-9.]+$/ && NF >= 5 { n[$NF] = $4 }
         END { top = ""; for (k = 0; k < 16; k++) { best = ""; for (s in n) if (best == "" || n[s] > n[best]) best = s
                   if (best == "") break; top = top (top == "" ? "" : ",") best ":" n[best]; delete n[best] }
               print (total == "" ? 0 : total), (top == "" ? "-" : top) }' "$1"
}
marked_or_gone() { grep -qs '^mark ' "$1" || gone "$2"; }
# Counts the allocations of process $1 with gdb breakpoints for $trace_seconds, gdb's output in $2;
# writes "COUNT SECONDS" (the seconds between the breakpoints going live and the stop) into
# $2.summary, or nothing when gdb failed.
count_allocations() {
    local gdb
    gdb -nx -batch -x "$tmp/count.gdb" -p "$1" >"$2" 2>&1 </dev/null &
    gdb=$!
    started+=("$gdb")
    # Attaching and reading the symbols of every library takes a while; counting starts after.
    if wait_for 600 marked_or_gone "$2" "$gdb" && alive "$gdb"; then
        sleep "$trace_seconds"
        kill -INT "$gdb" 2>/dev/null
    fi
    wait_for 300 gone "$gdb" || kill -KILL "$gdb" 2>/dev/null
    reap "$gdb"
    awk '/^mark / { m[++k] = $2 } /breakpoint already hit/ { hits += $4 }
         END { if (k == 2) printf "%d %.3f\n", hits, m[2] - m[1] }' "$2" >"$2.summary"
}
cat >"$tmp/count.gdb" <<'EOF'
set pagination off
set confirm off
handle SIGINT nopass
break __libc_malloc
commands
silent
continue
end
break __libc_calloc
commands
silent
continue
end
break __libc_realloc
commands
silent
continue
end
shell date "+mark %s.%N"
continue
shell date "+mark %s.%N"
info breakpoints
detach
quit
EOF

if ip -o link show up 2>/dev/null | grep -q POINTOPOINT; then
    echo "warning: a point-to-point link is up; the program is not idle without a link" >&2
fi

echo "Idle comparison: $program against $floor"
echo "warm-up $warmup s, measured $seconds s (CPU windows: ${windows[*]} s), $rounds rounds, tick $TICK_MS ms;" \
    "Qt platform xcb on Xvfb; tray: trayer"
echo "load average at start: $(loadavg)"

declare -a r_cpu_d r_cpu_m r_cpu_ratio r_wake_d r_wake_m r_wake_ratio r_rss_d r_rss_m r_rss_ratio r_pss_d r_pss_m r_pss_ratio r_uss_ratio
for ((k = 0; k < ${#windows[@]}; k++)); do
    declare -a "r_window_$k"
done
for ((round = 1; round <= rounds; round++)); do
    dir=$tmp/round$round
    mkdir -p "$dir/program" "$dir/home" "$dir/config" "$dir/cache" "$dir/data"
    mkdir -m 700 "$dir/runtime"
    cp "$program" "$library" "$dir/program/"

    exec 3>"$dir/display"
    # -noreset: a server that resets as its last client leaves can refuse the next one meanwhile.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
    started+=($!)
    exec 3>&-
    wait_for 100 test -s "$dir/display" || {
        echo "Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    }
    export DISPLAY=:$(tr -dc 0-9 <"$dir/display")

    trayer --edge top --align right --widthtype request --height 24 >"$dir/tray.log" 2>&1 &
    started+=($!)
    wait_for 100 tray_ready || {
        echo "the tray did not start:" >&2
        cat "$dir/tray.log" >&2
        exit 1
    }

    # Both programs get the same private surroundings; no session bus, so the tray icons are the X
    # tray's, and nothing reaches a desktop the user runs.
    run_env=(env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY"
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config"
        XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data")
    (cd "$dir/program" && exec "${run_env[@]}" ./dialmera) >"$dir/dialmera.log" 2>&1 &
    pid_d=$!
    started+=("$pid_d")
    (cd "$dir/program" && exec "${run_env[@]}" "$floor" ./librasapi32.so) >"$dir/floor.log" 2>&1 &
    pid_m=$!
    started+=("$pid_m")

    echo
    echo "Round $round (display $DISPLAY, load average $(loadavg))"
    sleep "$warmup"
    if ! wait_for 100 in_tray "$pid_d" main-window || ! wait_for 50 in_tray "$pid_m" main-window; then
        echo "  the programs are not in the tray after the warm-up; no idle figures from this:" >&2
        echo "  Dialmera's windows: $(windows_of "$pid_d" | tr '\n' ' ')" >&2
        echo "  floor's windows:    $(windows_of "$pid_m" | tr '\n' ' ')" >&2
        alive "$pid_d" || echo "  Dialmera has ended: $(cat "$dir/dialmera.log")" >&2
        alive "$pid_m" || echo "  the floor program has ended: $(cat "$dir/floor.log")" >&2
        exit 1
    fi
    echo "  tray: Dialmera's main window $(windows_in "$pid_d" hidden) is unmapped, hidden into the tray;" \
        "tray icons embedded: Dialmera $(windows_in "$pid_d" embedded), floor $(windows_in "$pid_m" embedded)"

    cpu_sample "$pid_d" >"$dir/d0"
    cpu_sample "$pid_m" >"$dir/m0"
    all_d0=$(proc_cpu_ns "$pid_d") all_m0=$(proc_cpu_ns "$pid_m")
    sw_d0=$(switches "$pid_d") sw_m0=$(switches "$pid_m")
    read -r min_d0 maj_d0 < <(faults "$pid_d")
    read -r min_m0 maj_m0 < <(faults "$pid_m")
    t0=$(date +%s.%N)
    perf_d= perf_m=
    if command -v perf >/dev/null; then
        perf stat -x, -e task-clock,context-switches -o "$dir/perf.d" -p "$pid_d" -- sleep "$seconds" 2>/dev/null &
        perf_d=$!
        started+=("$perf_d")
        perf stat -x, -e task-clock,context-switches -o "$dir/perf.m" -p "$pid_m" -- sleep "$seconds" 2>/dev/null &
        perf_m=$!
        started+=("$perf_m")
    fi
    # The CPU of both at the end of each window, measured from t0.
    window_ratios=()
    for ((k = 0; k < ${#windows[@]}; k++)); do
        now=$(date +%s.%N)
        left=$(calc "%.3f" "$t0 + ${windows[k]} - $now")
        awk -v l="$left" 'BEGIN { exit !(l > 0) }' && sleep "$left"
        cpu_sample "$pid_d" >"$dir/d1"
        cpu_sample "$pid_m" >"$dir/m1"
            tw=$(date +%s.%N)
        cpu_delta "$dir/d0" "$dir/d1" >"$dir/d"
        cpu_delta "$dir/m0" "$dir/m1" >"$dir/m"
        wd=$(awk '{ s += $2 } END { printf "%.3f", s / 1e6 }' "$dir/d") # ms
        wm=$(awk '{ s += $2 } END { printf "%.3f", s / 1e6 }' "$dir/m")
        window_ratios+=("$(calc "%.3f" "$wd / $wm")")
        printf "  window %4s s: Dialmera %8.2f ms, floor %8.2f ms, CPU ratio %sx\n" "${windows[k]}" "$wd" "$wm" \
            "${window_ratios[k]}"
    done
    sw_d1=$(switches "$pid_d") sw_m1=$(switches "$pid_m")
    all_d1=$(proc_cpu_ns "$pid_d") all_m1=$(proc_cpu_ns "$pid_m")
    read -r min_d1 maj_d1 < <(faults "$pid_d")
    read -r min_m1 maj_m1 < <(faults "$pid_m")
    t1=$tw
    alive "$pid_d" && alive "$pid_m" || {
        echo "  a program ended while measured" >&2
        exit 1
    }
    in_tray "$pid_d" main-window ||
        echo "  warning: Dialmera left the tray while measured: $(windows_of "$pid_d" | paste -sd' ')"
    elapsed=$(calc "%.3f" "$t1 - $t0")
    ticks=$(calc "%.3f" "$elapsed * 1000 / $TICK_MS")

    live_d=$wd live_m=$wm # ms, the live threads only
    cpu_d= cpu_m=
    if [ -n "$perf_d" ]; then
        wait_for 100 gone "$perf_d" && wait_for 100 gone "$perf_m"
        reap "$perf_d"
        reap "$perf_m"
        # "VALUE,UNIT,EVENT,..." lines; task-clock in ms.
        read -r cpu_d sw_d < <(awk -F, '$3 == "task-clock" { c = $1 } $3 == "context-switches" { w = $1 }
            END { if (c ~ /^[0-9.]+$/ && w ~ /^[0-9]+$/) print c, w }' "$dir/perf.d")
        read -r cpu_m sw_m < <(awk -F, '$3 == "task-clock" { c = $1 } $3 == "context-switches" { w = $1 }
            END { if (c ~ /^[0-9.]+$/ && w ~ /^[0-9]+$/) print c, w }' "$dir/perf.m")
    fi
    if [ -n "$cpu_d" ] && [ -n "$cpu_m" ]; then
        wake_d=$(calc "%.3f" "$sw_d / $seconds") wake_m=$(calc "%.3f" "$sw_m / $seconds") # per second
        source="perf stat over $seconds s"
    else
        cpu_d=$(calc "%.3f" "($all_d1 - $all_d0) / 1e6") cpu_m=$(calc "%.3f" "($all_m1 - $all_m0) / 1e6")
        wake_d=$(calc "%.3f" "($sw_d1 - $sw_d0) / $elapsed") wake_m=$(calc "%.3f" "($sw_m1 - $sw_m0) / $elapsed")
        source="/proc, clock ticks; perf stat gave nothing"
    fi
    echo "  CPU and wake-ups of every thread from $source"
    rss_d=$(status_kb "$pid_d" VmRSS)
    rss_m=$(status_kb "$pid_m" VmRSS)
    pss_d=$(pss_kb "$pid_d")
    pss_m=$(pss_kb "$pid_m")
    uss_d=$(private_kb "$pid_d")
    uss_m=$(private_kb "$pid_m")

    for who in d m; do
        if [ $who = d ]; then
            name=Dialmera cpu=$cpu_d live=$live_d wake=$wake_d rss=$rss_d pss=$pss_d uss=$uss_d
            minor=$((min_d1 - min_d0)) major=$((maj_d1 - maj_d0))
        else
            name=floor cpu=$cpu_m live=$live_m wake=$wake_m rss=$rss_m pss=$pss_m uss=$uss_m
            minor=$((min_m1 - min_m0)) major=$((maj_m1 - maj_m0))
        fi
        printf "  %-9s CPU %8.2f ms in %.1f s (live threads %.2f ms; %6.1f us per tick); %.2f wake-ups a second;" \
            "$name:" "$cpu" "$elapsed" "$live" "$(calc "%.3f" "$cpu * 1000 / $ticks")" "$wake"
        printf " page faults per tick: %.3f minor, %.3f major;" \
            "$(calc "%.3f" "$minor / $ticks")" "$(calc "%.3f" "$major / $ticks")"
        printf " VmRSS %s kB, Pss %s kB, private %s kB\n" "$rss" "${pss:--}" "${uss:--}"
        sort -k2,2nr "$dir/$who" | awk -v ticks="$ticks" -v s="$elapsed" '
            { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
              printf "      thread %-7s %-18s %8.2f ms, %s runs per tick\n", $1, name, $2 / 1e6,
                     ($3 == "-" ? "-" : sprintf("%.2f", $3 / ticks)) }'
    done
    cpu_ratio=$(calc "%.3f" "$cpu_d / $cpu_m")
    wake_ratio=$(calc "%.3f" "$wake_d / $wake_m")
    rss_ratio=$(calc "%.3f" "$rss_d / $rss_m")
    pss_ratio=- uss_ratio=-
    [ -n "$pss_d" ] && [ -n "$pss_m" ] && pss_ratio=$(calc "%.3f" "$pss_d / $pss_m")
    [ -n "$uss_d" ] && [ -n "$uss_m" ] && uss_ratio=$(calc "%.3f" "$uss_d / $uss_m")
    echo "  ratio:    CPU ${cpu_ratio}x, wake-ups ${wake_ratio}x, VmRSS ${rss_ratio}x (Pss ${pss_ratio}x, private ${uss_ratio}x)"
    if [ "$round" -eq 1 ]; then
        echo "  VmRSS by mapping, most of the difference (kB: difference, Dialmera, floor):"
        rss_difference "$pid_d" "$pid_m" 12 | awk '{ printf "      %+6d  %-40s %6d %6d\n", $1, $2, $3, $4 }'
    fi
    r_cpu_d+=("$cpu_d") r_cpu_m+=("$cpu_m") r_cpu_ratio+=("$cpu_ratio")
    r_wake_d+=("$wake_d") r_wake_m+=("$wake_m") r_wake_ratio+=("$wake_ratio")
    r_rss_d+=("$rss_d") r_rss_m+=("$rss_m") r_rss_ratio+=("$rss_ratio")
    r_pss_d+=("${pss_d:--}") r_pss_m+=("${pss_m:--}") r_pss_ratio+=("$pss_ratio") r_uss_ratio+=("$uss_ratio")
    for ((k = 0; k < ${#windows[@]}; k++)); do
        eval "r_window_$k+=(\"\${window_ratios[k]}\")"
    done

    if [ "$trace_seconds" -gt 0 ]; then
        # One process at a time, so that the tracers do not compete with each other.
        for who in d m; do
            [ $who = d ] && pid=$pid_d name=Dialmera || pid=$pid_m name=floor
            alive "$pid" || {
                echo "  $name ended before it was traced" >&2
                exit 1
            }
            trace_syscalls "$pid" "$dir/strace.$who"
            traced=$(cat "$dir/strace.$who.seconds")
            read -r calls top < <(syscall_summary "$dir/strace.$who")
            t=$(calc "%.3f" "$traced * 1000 / $TICK_MS")
            count_allocations "$pid" "$dir/gdb.$who"
            allocs=$(cat "$dir/gdb.$who.summary")
            if [ -n "$allocs" ]; then
                read -r count counted <<<"$allocs"
                allocs=$(calc "%.2f allocations per tick (%d in %.1f s)" \
                    "$count * $TICK_MS / 1000 / $counted, $count, $counted")
            else
                allocs="allocations not counted (gdb failed)"
            fi
            printf "  %-9s %.2f system calls per tick (%d in %.1f s: %s); %s\n" "$name:" \
                "$(calc "%.3f" "$calls / $t")" "$calls" "$traced" "$top" "$allocs"
        done
    fi

    stop_all
    unset DISPLAY
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2)
    printf "%.3f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }
echo
echo "Summary ($seconds s per round; CPU in ms, memory in kB)"
printf "  %-5s %12s %12s %8s %8s %8s %8s %10s %10s %8s %10s %10s %8s\n" round "Dialmera CPU" "floor CPU" ratio \
    "D wake/s" "f wake/s" ratio "D VmRSS" "f VmRSS" ratio "D Pss" "f Pss" ratio
for ((i = 0; i < rounds; i++)); do
    printf "  %-5s %12s %12s %8s %8s %8s %8s %10s %10s %8s %10s %10s %8s\n" $((i + 1)) "${r_cpu_d[i]}" "${r_cpu_m[i]}" \
        "${r_cpu_ratio[i]}" "${r_wake_d[i]}" "${r_wake_m[i]}" "${r_wake_ratio[i]}" "${r_rss_d[i]}" "${r_rss_m[i]}" \
        "${r_rss_ratio[i]}" "${r_pss_d[i]}" "${r_pss_m[i]}" "${r_pss_ratio[i]}"
done
cpu_median=$(median "${r_cpu_ratio[@]}")
rss_median=$(median "${r_rss_ratio[@]}")
wake_median=$(median "${r_wake_ratio[@]}")
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "met" : "NOT met" }'; }
for ((k = 0; k < ${#windows[@]}; k++)); do
    eval "values=(\"\${r_window_$k[@]}\")"
    echo "  CPU ratio over the first ${windows[k]} s: median $(median "${values[@]}")x (rounds: ${values[*]})"
done
echo "  median CPU ratio ${cpu_median}x (goal at most ${CPU_GOAL}x): $(verdict "$cpu_median" "$CPU_GOAL")"
echo "  median wake-ups a second: Dialmera $(median "${r_wake_d[@]}"), floor $(median "${r_wake_m[@]}");" \
    "median ratio ${wake_median}x (goal at most ${WAKE_GOAL}x): $(verdict "$wake_median" "$WAKE_GOAL")"
echo "  median VmRSS ratio ${rss_median}x (goal at most ${RSS_GOAL}x): $(verdict "$rss_median" "$RSS_GOAL")"
[ "${r_pss_ratio[0]}" != - ] && echo "  median Pss ratio $(median "${r_pss_ratio[@]}")x," \
    "median private ratio $(median "${r_uss_ratio[@]}")x (shown, not held against a goal)"
echo "load average at end: $(loadavg)"
