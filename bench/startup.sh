#!/usr/bin/env bash
# Start-up cost of one piped dialogue ("9" typed), in instructions counted by
# callgrind (the same count on every run, whatever the machine is doing),
# with the peak resident memory and the stripped size beside it. Every run
# has an empty environment, which the C library reads at start-up, so that
# the figures do not depend on the caller's. Usage: bench/startup.sh [program]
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
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$work/out" "$@" \
        <<<9 >/dev/null 2>"$work/log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

peak_kib() { # command...
    env -i "$work/peak" "$@" <<<9 2>&1 >/dev/null
}

stripped_bytes() { # file
    strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"
}

row() { # name command...
    local name=$1 path
    path=$(command -v "$2")
    shift 2
    printf '%-34s %12s %10s %12s\n' "$name" "$(instructions "$path" "$@")" \
        "$(peak_kib "$path" "$@")" "$(stripped_bytes "$path")"
}

printf '%-34s %12s %10s %12s\n' "one dialogue, \"9\" typed" instructions "peak KiB" "bytes"
row "morvatel ($program)" "$program"
row "floor: C stdio, static" "$work/floor"
if command -v bc >/dev/null; then
    echo 'sqrt(9)' >"$work/bc-input"
    row "bc -l computing sqrt(9)" bc -l "$work/bc-input"
fi
