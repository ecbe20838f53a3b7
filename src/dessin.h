// dessin.h: the bytes that show the line being edited on a terminal
// (dessin.cpp), from what the screen shows to what it must show.
//
// Assumptions:
// - The terminal speaks the ANSI controls of the vt100, which every terminal
//   emulator of today speaks: carriage return, cursor up, down, forward and
//   back, erase in line. Nothing else is used: no insertion, no deletion, no
//   scrolling region, so that a vt100 is drawn as exactly as an xterm.
// - It wraps what is written across its right margin (disposition.h), and
//   the program writes across it, so that a terminal that reflows its rows
//   on a resize knows them for one line. Past the last column the cursor
//   waits there until the next character; a carriage return or a move ends
//   that wait, on every terminal alike.
// - The line's area starts at a row's first column, where the terminal's
//   cursor was when nothing of it was shown.
#pragma once

#include "codage.h"
#include "disposition.h"

#include <string>
#include <vector>

class Ecran
{
  public:
    // Characters written in `codage`.
    explicit Ecran(const Codage &codage) : codage_(codage) {}

    // The bytes that take the terminal from what it shows to `cellules`
    // (the prompt's, then the line's), with the cursor before cell
    // `curseur`, at `colonnes` columns and `rangees` rows. The cells before
    // `depuis` are those of the last drawing. A line taller than the window
    // is shown as a window of it that holds the cursor.
    std::string dessiner(const std::vector<Cellule> &cellules, size_t depuis, size_t curseur,
                         int colonnes, int rangees);
    // Nothing of the line is shown now: the area starts where the cursor is.
    void oublier();
    // What the screen shows, for a redraw after a resize.
    const Etendue &montree() const
    {
        return montre_;
    }
    int colonnes() const
    {
        return colonnes_;
    }
    // The cursor stands alone on the row after a line that fills its last
    // one: Enter must not add a row to what the terminal's own echo gives.
    bool curseur_sous_la_ligne() const;

  private:
    void aller(std::string &octets, Place cible);
    void ecrire_cellule(std::string &octets, const Cellule &cellule);
    // Past the last column at the line's end: the next row, made by writing
    // into it.
    void ouvrir_rangee(std::string &octets);
    // Typed at the end of a line taller than the window, whose window has
    // moved down by whole rows: writes what is new and lets the terminal
    // scroll; false, writing nothing, in every other case.
    bool defiler(std::string &octets, const std::vector<Cellule> &apres, size_t premier,
                 bool bout_montre);
    // Erases what `avant` showed past `fin`, the new line's end.
    void effacer_au_dela(std::string &octets, const std::vector<Cellule> &avant, Place fin);

    const Codage &codage_;
    Disposition disposition_;
    Etendue montre_; // the cells on the screen, from the first row shown
    int haut_ = 0;   // the line's row shown first
    int haut_montre_ = 0;
    size_t premier_ = 0; // the line's cell shown first
    Place ici_;          // the terminal's cursor, from the area's first row
    int colonnes_ = 80;
};
