#!/bin/sh
# dialogue.sh COMMAND...: one whole dialogue through pipes, 16 typed; every
# byte written must be the expected one, with nothing on standard error
# and status 0.
set -u
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
printf '\t\t\t\t********** Morvatel ********** \n\nCalcul de la morvatel de : \n%s\n%s\n' \
    'La morvatel de 16 est 4.' 'Appuyez sur une touche pour continuer...' >"$work/expected"
printf '16\n' | timeout -k 5 60 "$@" >"$work/out" 2>"$work/err"
status=$?
failed=0
if ! cmp -s "$work/expected" "$work/out"; then
    echo "expected these bytes on standard output:" && od -c "$work/expected"
    echo "got:" && od -c "$work/out"
    failed=1
fi
if [ -s "$work/err" ]; then
    echo "expected nothing on standard error, got:" && cat "$work/err"
    failed=1
fi
if [ "$status" != 0 ]; then
    echo "expected status 0, got $status"
    failed=1
fi
exit "$failed"
