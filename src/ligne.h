// ligne.h: the number's line as it is typed (ligne.cpp): its characters, the
// columns each takes on a terminal, and the cursor; what a key does to it.
//
// Editing knows no terminal and no clock: a key in, the line changed, and
// what the caller has to do about it (draw, take the line, end).
#pragma once

#include "touches.h"

#include <cstddef>
#include <string>
#include <vector>

// One character as a terminal draws it: one column or two
// (Codage::chasse()).
struct Cellule {
    wchar_t caractere = 0;
    int largeur = 1;
};

inline bool operator==(const Cellule &a, const Cellule &b)
{
    return a.caractere == b.caractere && a.largeur == b.largeur;
}

// One change of the line, as Ctrl-_ undoes it: at cell `debut`, the cells
// it took away and how many it put in their place, and where the cursor was
// before it.
struct Changement {
    size_t debut = 0;
    std::vector<Cellule> otees;
    size_t posees = 0;
    size_t curseur = 0;
};

// The prompt's cells, then the line's: keys edit only the latter.
struct Ligne {
    std::vector<Cellule> cellules;
    size_t debut = 0;                    // the line's first cell, after the prompt's
    size_t curseur = 0;                  // the cell before which the cursor stands
    std::vector<Cellule> coupe;          // what the last erasure took, for Ctrl-Y
    std::vector<Changement> changements; // the changes made, the last one last
};

enum class Issue {
    rien,          // the line may have changed: draw it
    validee,       // Enter: the line is read
    fin,           // the end of input (Ctrl-D on an empty line)
    effacer_ecran, // Ctrl-L: the screen cleared, the line drawn at its top
};

struct Effet {
    Issue issue = Issue::rien;
    // The first cell that changed; the line's length when none did.
    size_t depuis = 0;
};

// What `touche` does to `ligne`, its characters in `codage`. Keys that do
// nothing leave it as it is: every key either edits what the screen shows
// or does nothing.
Effet editer(Ligne &ligne, const Touche &touche, const Codage &codage);

// The cells of a text in the terminal's encoding (the prompt's).
std::vector<Cellule> cellules(const char *texte, const Codage &codage);

// The line's text, without the prompt, in the terminal's encoding.
std::string texte_saisi(const Ligne &ligne, const Codage &codage);
