// The number's line edited on a POSIX terminal (editeur.cpp), for the
// reading of the number above it.
//
// The editor writes the line's characters and these controls alone, all of
// the vt100's, which every terminal emulator of today speaks:
//   CR                    carriage return: to the row's first column
//   BS                    backspace: one column back
//   LF                    line feed: after Enter, where the cursor is not
//                         on the row under the line already
//   ESC [ n A, ESC [ n B  cursor up, down n rows (n left out for 1)
//   ESC [ n C, ESC [ n D  cursor forward, back n columns
//   ESC [ K               erase in line, from the cursor to the row's end
//   ESC [ H, ESC [ 2 J    cursor home and erase the screen (Ctrl-L)
//   ESC 7, ESC 8          save and restore the cursor (after a resize)
//   ESC [ 6 n             where is the cursor? (after a resize; the answer
//                         is ESC [ row ; column R)
// and a blank then CR to open the row after a full one.
#pragma once

#include "terminal_posix.h"

#include <optional>
#include <string>

// The first line that is not blank, read and edited at the terminal of
// `session`; empty at the end of input, nothing when no editor can be used
// here.
std::optional<std::string> lire_ligne_editee(Session &session, const char *invite);
