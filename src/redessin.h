// redessin.h: where the line being edited now starts after the terminal's
// size has changed (redessin.cpp), for the editor, which then draws it anew.
#pragma once

#include "touches.h"

#include <deque>
#include <optional>

// The line as drawn, in columns from the prompt's first one: to the cursor,
// and to the end of the line.
struct Etendue {
    int curseur = 0;
    int fin = 0;
};

// After a resize: waits until the size has been still a moment, finds where
// the prompt now starts, erases every row that the line may take and leaves
// the cursor where the prompt starts, for the editor to draw the line anew
// there, under one prompt. Keys typed meanwhile are added to `lus`. Gives
// the width the line is to be drawn at; nothing when the program was
// stopped meanwhile, and the line is to be drawn anew where the cursor is.
std::optional<int> preparer_redessin(const Etendue &etendue, int largeur_avant,
                                     std::deque<Touche> &lus);

// The terminal's width now, 80 when it does not say.
int largeur_terminal();
