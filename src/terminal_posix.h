// The POSIX terminal's modes, signals and sleep (terminal_posix.cpp), for
// the line editor above them.
#pragma once

// Saves the user's modes and takes the signals that can end or suspend the
// program, so that the terminal is never left in the program's modes; false
// when standard input is not a terminal. A stop and a resize are held back
// except inside attendre_entree().
bool prendre_terminal();

// Puts back the user's modes and the signals as they were.
void rendre_terminal();

enum class Evenement {
    entree,            // standard input has something to read (or an error)
    reprise,           // back from a stop: show the screen again
    redimensionnement, // the terminal's size has changed
    delai              // the time given has passed first
};

// Sleeps until standard input can be read, or until the program is back
// from a stop or the terminal has changed its size, or for `millisecondes`
// at most when it is not negative.
Evenement attendre_entree(int millisecondes = -1);

// Standard input as a program expects it: blocking. Another program that
// had it before may have left it non-blocking (O_NONBLOCK), and a read would
// then end at once with nothing; shells mend it for the same reason.
void rendre_entree_bloquante();
