#!/usr/bin/env bash
# fuzz/run.sh BUILD SECONDS [TARGET...]
#
# Runs each fuzz target of BUILD for SECONDS, from its checked-in seeds (fuzz/corpus/<target>) and the
# corpus it grew in earlier runs (BUILD/corpus/<target>; the seeds are never written to). A finding (a
# crash, a sanitizer report, a broken promise, a timeout) ends that target's run with its input saved
# under BUILD/findings/; the script then fails. Prints, per target: runs, runs per second, coverage
# (edges, features), corpus size, result.
set -uo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(settings scheme journal journal_index traffic link_patterns tariff_input command_line cp1251 limits)

mkdir -p "$build/findings" "$build/logs"
failed=0
rows=()
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    log="$build/logs/$t.log"
    mkdir -p "$corpus"
    # Leaks are looked for at the end of the run; Qt's caches live as long as the process.
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" "$corpus" "$here/corpus/$t" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    files=$(find "$corpus" -type f | wc -l)
    result=ok
    if [ $status -ne 0 ]; then
        result="FINDING (exit $status), see $log"
        failed=1
        grep -m1 -B2 -A25 'broken promise\|ERROR: \|runtime error\|==ERROR\|deadly signal\|timeout' "$log" >&2
    fi
    rows+=("$(printf '%-14s %10s %9s %6s %7s %7s  %s' "$t" "${runs:--}" "${speed:--}" "${cov:--}" "${ft:--}" "$files" "$result")")
done
printf '\n%-14s %10s %9s %6s %7s %7s  %s\n' target runs runs/s cov ft corpus result
printf '%s\n' "${rows[@]}"
exit $failed
