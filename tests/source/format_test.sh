#!/usr/bin/env bash
# format_test.sh SOURCE_FOLDER
# Every C and C++ file of the repository as the checked-in .clang-format lays it out (clang-format-14, the
# version the style was written for): the files git tracks, or outside a checkout every such file below
# the source folder but the build folders. Names each file that differs; exit status 1 when one does.
set -uo pipefail
src=${1:?usage: format_test.sh SOURCE_FOLDER}
cd "$src" || exit 2
command -v clang-format-14 >/dev/null || { echo "clang-format-14 is missing (tools/install-deps.sh test)" >&2; exit 1; }

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' f; do
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
else
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o \
        -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C or C++ file found under $src" >&2; exit 1; }

# One run for all; each complaint names its file first ("FILE:LINE:COLUMN: error: ...").
report=$(clang-format-14 --style=file --dry-run -Werror "${files[@]}" 2>&1)
status=$?
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if [ $status -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    echo "$report" >&2
    echo "clang-format-14 failed (status $status)" >&2
    exit 1
fi
if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${unformatted[@]}" >&2
    echo "${#unformatted[@]} of ${#files[@]} files differ from .clang-format; clang-format-14 -i FILE lays one out" >&2
    exit 1
fi
echo "${#files[@]} files as .clang-format lays them out"
