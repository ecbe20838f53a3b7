// The POSIX terminal's modes, signals, sleep and keys (terminal_posix.cpp),
// for the line editor above them.
#pragma once

#include "touches.h"

// Saves the user's modes and takes the signals that can end or suspend the
// program, so that the terminal is never left in the program's modes; false
// when standard input is not a terminal. A stop and a resize are held back
// except inside attendre_entree() and lire_touche(). Keys are decoded as
// UTF-8, as today's terminals send, unless the user's locale is installed
// and names another encoding (codage.h).
bool prendre_terminal();

// The line editor's modes: keys as they are typed, unechoed, Ctrl-S and
// Ctrl-Q among them; the keys that send signals still send them.
void prendre_ligne();

// Puts back the user's modes, the signals and the classic locale; what was
// typed and not read yet stays, for whoever reads next.
void rendre_terminal();

enum class Evenement {
    entree,            // something to read (attendre_entree), a key (lire_touche)
    reprise,           // back from a stop: show the screen again
    redimensionnement, // the terminal's size has changed
    delai,             // the time given has passed first
    fin                // the end of input, or an error
};

// Sleeps until standard input can be read, or until the program is back
// from a stop or the terminal has changed its size, or for `millisecondes`
// at most when it is not negative.
Evenement attendre_entree(int millisecondes = -1);

// One key typed (Evenement::entree), asleep until the whole of it has come;
// or, between two keys, never inside one, a stop or a resize; or the time
// given passed first; or the end of input.
Evenement lire_touche(Touche &touche, int millisecondes = -1);

// How long a terminal takes to answer at most, however far the link.
constexpr int attente_reponse_ms = 2000;

// Asks the terminal where its cursor is; the answer comes through
// lire_touche() as a key of the genre rapport, whenever it comes.
void demander_position();

// The terminal was asked where its cursor is, and has never answered.
bool terminal_muet();

// The terminal's width and height now, 80 and 24 when it does not say.
int largeur_terminal();
int hauteur_terminal();

// Standard input as a program expects it: blocking. Another program that
// had it before may have left it non-blocking (O_NONBLOCK), and a read would
// then end at once with nothing; shells mend it for the same reason.
void rendre_entree_bloquante();
