#!/bin/sh
# install.sh SOURCE BUILD [CONFIG]: the README's lines that install the archive for
# any Linux and the build from source under ~/.local, and remove them again,
# run as written in a fresh home that has no ~/.local yet: each install
# gives a program that starts and nothing loose at the top of ~/.local, and
# each removal leaves no file or folder named for the program.
set -eu
source=$1 build=$2 config=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readme=$source/README.md

# The README's line that starts with $1, with FROM replaced by TO.
line() {
    grep -m1 "^ *$1" "$readme" | sed "s/^ *//; s|$2|$3|g"
}
fail() { echo "FAIL: $*" && exit 1; }
left() { find "$HOME" -name '*morvatel*' -o -iname 'LICENSE'; }

# The archive, as the release makes it (cmake/release.sh).
name=morvatel-test-linux
sh "$source/cmake/linux-archive.sh" "$build" "$source" "$work/archive/$name" "$config"
tar -C "$work/archive" -czf "$work/$name.tar.gz" "$name"

export HOME="$work/home"
mkdir "$HOME"
install=$(line 'mkdir -p ~/.local && tar' 'morvatel-VERSION-linux-x86_64.tar.gz' "$work/$name.tar.gz")
remove=$(line '(cd ~/.local && rm' x x)
[ -n "$install" ] && [ -n "$remove" ] || fail "the README's install and removal lines are not found"
echo "+ $install" && sh -c "$install"
"$HOME/.local/bin/morvatel" --version | grep -q '^morvatel ' || fail "the installed program does not start"
top=$(cd "$HOME/.local" && ls -A | tr '\n' ' ')
[ "$top" = "bin share " ] || fail "loose at the top of ~/.local: $top"
test -f "$HOME/.local/share/doc/morvatel/LICENSE" || fail "no licence in share/doc/morvatel"
echo "+ $remove" && sh -c "$remove"
[ -z "$(left)" ] || fail "left behind: $(left)"

rm -rf "$HOME/.local"
install=$(line 'cmake --install build/default' 'build/default' "$build")
remove=$(line 'xargs rm -f < build/default' 'build/default' "$build")
[ -n "$install" ] && [ -n "$remove" ] || fail "the README's lines for the source are not found"
echo "+ $install" && sh -c "$install${config:+ --config $config}" >/dev/null
"$HOME/.local/bin/morvatel" --version | grep -q '^morvatel ' || fail "the installed program does not start"
echo "+ $remove" && sh -c "$remove"
[ -z "$(left)" ] || fail "left behind: $(left)"
echo "installed and removed as the README says, leaving nothing of the program's"
