// redessin.h: where the line being edited now starts after the terminal's
// size has changed (redessin.cpp), for the editor, which then draws it anew.
#pragma once

#include "disposition.h"
#include "terminal_posix.h"

#include <deque>
#include <string>

// How long the size stays the same before the line is drawn anew: a
// window dragged to its size sends many resizes, and the last one counts.
constexpr int immobile_ms = 300;

// After a resize: waits until the size has been still for `immobile_ms`, finds where
// the prompt now starts (asking the terminal where its cursor is, when that
// tells), erases every row that the line may take and leaves the cursor
// where the prompt starts, for the editor to draw the line anew there, under
// one prompt. Keys typed meanwhile are added to `lus`. When the program was
// stopped meanwhile, it leaves the cursor where it is, and the line is drawn
// anew there.
void preparer_redessin(Session &session, const Etendue &etendue, int colonnes_avant,
                       std::deque<Touche> &lus);

// The bytes that erase the rows of a line from the prompt's, `rangees` above
// the cursor, to `fin` rows under the prompt's, and leave the cursor where
// the prompt starts.
std::string effacement(int rangees, int fin);
