#!/bin/sh
# pictures.sh: draws the README's pictures of the dialogue anew
# (doc/dialogue-linux.svg, doc/dialogue-windows.svg) from what the program
# shows, in the test build (cmake --preset test && cmake --build --preset
# test first; the Windows one needs wine). The tests hold the pictures to
# what the program shows; nobody draws them by hand.
set -eu
cd "$(dirname "$0")/.."
MORVATEL_DRAW_PICTURES=1 build/test/tests/morvatel_linux --gtest_filter='Picture*'
# The Windows console's, with its wine prefix made and stopped as the tests do.
ctest --test-dir build/test -R '^wine-prefix-x86$' >/dev/null
MORVATEL_DRAW_PICTURES=1 build/test/tests/morvatel_windows --gtest_filter='WindowsX86Picture*'
ctest --test-dir build/test -R '^wine-stop-x86$' >/dev/null
