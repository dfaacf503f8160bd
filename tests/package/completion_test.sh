#!/usr/bin/env bash
# completion_test.sh COMPLETION_FILE
#
# The completion for dialmera, in a real bash with bash-completion loaded, for a table of command lines:
# the words it offers at the end of each.
set -u
file=$1
loader=/usr/share/bash-completion/bash_completion
[ -f "$loader" ] || { echo "FAIL: $loader is missing (Debian package bash-completion)" >&2; exit 1; }

# Each case: the command line up to the cursor (a trailing blank: a new word), then "=>", then the
# words offered, sorted, or nothing.
cases=(
    "dialmera --=> --chart --export --from --help --report --to --version"
    "dialmera => --chart --export --from --help --report --to --version"
    "dialmera --export => csv json"
    "dialmera --export j=> json"
    "dialmera --export=c=> csv"
    "dialmera --export csv => --from --help --to --version"
    "dialmera --export csv --from => "
    "dialmera --export csv --from 01.12.2026 --to 31.12.2026 => --help --version"
    # The month is optional: options are offered once a "-" is typed.
    "dialmera --report => "
    "dialmera --report --=> --help --period --version"
    "dialmera --report 12.2026 => --help --version"
    "dialmera --report 1=> "
    "dialmera --from 01.12.2026 => --export --help --to --version"
    # A plan's period instead of a month: an optional day, and no --period beside a month.
    "dialmera --report --period => "
    "dialmera --report --period --=> --help --version"
    "dialmera --report --period 20.12.2026 => --help --version"
    "dialmera --report=12.2026 --=> --help --version"
    "dialmera --period --=> --chart --help --report --version"
    "dialmera --chart 12.2026 --=> --help --output --version"
    # The chart: an optional month, then --output and a PNG or SVG file (or a folder to look into).
    "dialmera --chart => "
    "dialmera --chart --=> --help --output --period --version"
    "dialmera --chart 12.2026 --output => charts december.png may.svg"
    "dialmera --chart --output d=> december.png"
    "dialmera --output december.png --=> --chart --help --version"
    "dialmera --report 12.2026 --c=> "
    "dialmera --help => "
    "dialmera --version --e=> "
    "dialmera --ver=> --version"
)

# Files for --output to offer, and one it must not.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/charts"
touch "$work/december.png" "$work/may.svg" "$work/notes.txt"
cd "$work" || exit 1

bash --norc --noprofile -s "$file" "$loader" "${cases[@]}" <<'SCRIPT'
file=$1 loader=$2
shift 2
source "$loader"
source "$file"
failures=0
for case in "$@"; do
    line=${case%%=>*}
    expected=${case#*=>}
    expected=${expected# }
    # The words as readline would hand them over, the cursor at the end of the line.
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    # bash splits --export=c into --export, =, c: as COMP_WORDBREAKS has "=".
    words=()
    for w in "${COMP_WORDS[@]}"; do
        if [[ $w == --*=* ]]; then
            words+=("${w%%=*}" "=" "${w#*=}")
        else
            words+=("$w")
        fi
    done
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _dialmera dialmera "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    got=${got# }
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line': offered '$got', expected '$expected'" >&2
        failures=$((failures + 1))
    fi
done
[ "$(complete -p dialmera)" = "complete -F _dialmera dialmera" ] || { echo "FAIL: not registered" >&2; failures=$((failures + 1)); }
[ $failures -eq 0 ] && echo "completion test passed"
exit $((failures > 0))
SCRIPT
