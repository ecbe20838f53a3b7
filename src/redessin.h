// redessin.h: where the line being edited now starts after the terminal's
// size has changed (redessin.cpp), for the editor, which then draws it anew.
#pragma once

#include "disposition.h"
#include "touches.h"

#include <deque>
#include <optional>

// After a resize: waits until the size has been still a moment, finds where
// the prompt now starts, erases every row that the line may take and leaves
// the cursor where the prompt starts, for the editor to draw the line anew
// there, under one prompt. Keys typed meanwhile are added to `lus`. When
// the program was stopped meanwhile, it leaves the cursor where it is, and
// the line is drawn anew there.
void preparer_redessin(const Etendue &etendue, int largeur_avant, std::deque<Touche> &lus);

// Whether the program runs in xterm itself, which keeps its rows, and not in
// a multiplexer started in it (tmux, GNU screen), which rewraps them.
bool sous_xterm();

// Whether the two kinds of terminal put the cursor on different rows after
// a resize from `avant` to `apres` columns: only then is it worth asking
// the terminal where its cursor is.
bool question_utile(const Etendue &etendue, int avant, int apres);

// The rows from the prompt's to the cursor's after that resize, by the
// column where the terminal says its cursor is (from 0; nothing when it did
// not say) and by what it did the last time it could be told
// (`garde_ses_rangees`, updated).
int rangees_au_dessus(const Etendue &etendue, int avant, int apres, std::optional<int> colonne,
                      bool &garde_ses_rangees);
