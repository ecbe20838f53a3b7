// disposition.h: where the cells of a line go on a terminal of a given width
// (disposition.cpp), as terminals lay out what is written across their
// right margin.
//
// Assumptions:
// - A terminal wraps at its right margin: each character takes the columns
//   that Codage::chasse() gives it, and one two columns wide that does not fit in
//   what is left of a row starts the next one, leaving a blank column.
// - The text starts at a row's first column.
#pragma once

#include "ligne.h"

#include <cstddef>
#include <vector>

// Puts a cell `largeur` columns wide after column `colonne`, which moves past
// it, as a terminal does: true when the cell starts a new row.
bool a_la_ligne(int &colonne, int largeur, int colonnes);

// A cell's row from the text's first, and its column.
struct Place {
    int rangee = 0;
    int colonne = 0;
};

// Where cell `rang` goes at `colonnes` columns; at the end (`rang` the
// number of cells), where the cursor goes after the last one: a row further
// when the last one fills its row.
Place ou_va(const std::vector<Cellule> &cellules, size_t rang, int colonnes);

// What the screen shows of a line: its cells from the first shown, the
// prompt's among them, and the one before which the cursor stands.
struct Etendue {
    std::vector<Cellule> cellules;
    size_t curseur = 0;
};

// The rows of a line kept from one key to the next, so that a key costs in
// proportion to what it changes, not to the line's length: a paste at the
// end of a long line lays out only what it adds.
class Disposition
{
  public:
    // The cells from `depuis` on have changed, or the width has.
    void changer(size_t depuis, int colonnes);
    // The rows of `cellules`: the first cell of each, the row the cursor
    // would take after the last one included.
    const std::vector<size_t> &rangees(const std::vector<Cellule> &cellules);
    // The row and column of cell `rang`, as ou_va() gives them.
    Place ou_va(const std::vector<Cellule> &cellules, size_t rang);

  private:
    int colonnes_ = 80;
    std::vector<size_t> debuts_{0}; // each row's first cell, as far as known
    size_t connus_ = 0;             // the cells laid out
    int colonne_ = 0;               // the column after them
    bool curseur_a_part_ = false;   // the last row holds only the cursor
};
