#!/usr/bin/env bash
# Start-up cost of one piped dialogue ("9" typed), in instructions counted by
# callgrind (the same count on every run, whatever the machine is doing),
# with the peak resident memory beside it. Usage: bench/startup.sh [program]
# The program defaults to the release build; build it first with
#   cmake --preset default && cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/default/morvatel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in valgrind gcc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$program: not built" >&2; exit 1; }
gcc -O2 -static -o "$work/floor" bench/floor.c -lm
gcc -O2 -static -o "$work/peak" bench/peak.c

instructions() { # command...
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" \
        <<<9 >/dev/null 2>"$work/log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

peak_kib() { # command...
    "$work/peak" "$@" <<<9 2>&1 >/dev/null
}

row() { # name command...
    local name=$1; shift
    printf '%-34s %12s %10s\n' "$name" "$(instructions "$@")" "$(peak_kib "$@")"
}

printf '%-34s %12s %10s\n' "one dialogue, \"9\" typed" instructions "peak KiB"
row "morvatel ($program)" "$program"
row "floor: C stdio, static" "$work/floor"
if command -v bc >/dev/null; then
    echo 'sqrt(9)' >"$work/bc-input"
    row "bc -l computing sqrt(9)" bc -l "$work/bc-input"
fi
