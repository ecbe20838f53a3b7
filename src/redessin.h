// redessin.h: where the line being edited now starts after the terminal's
// size has changed (redessin.cpp), for the editor, which then draws it anew.
#pragma once

#include "touches.h"

#include <deque>
#include <optional>
#include <vector>

// The line as drawn from the prompt's first character: the columns that
// each character takes, and the one under the cursor.
struct Etendue {
    std::vector<int> largeurs;
    size_t curseur = 0;
};

// Where a character of the line is drawn at `largeur` columns: its row from
// the prompt's, and its column. A character wider than what is left of a row
// starts the next one, as terminals draw it; the one after the last (`rang`
// at the end) is where the cursor goes.
struct Place {
    int ligne = 0;
    int colonne = 0;
};
Place place(const Etendue &etendue, size_t rang, int largeur);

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
