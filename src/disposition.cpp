// disposition.cpp: where the cells of a line go on a terminal; see
// disposition.h.

#include "disposition.h"

#include <algorithm>

bool a_la_ligne(int &colonne, int largeur, int colonnes)
{
    const bool nouvelle = colonne + largeur > colonnes && colonne > 0;
    if (nouvelle)
        colonne = 0;
    colonne += largeur;
    return nouvelle;
}

Place ou_va(const std::vector<Cellule> &cellules, size_t rang, int colonnes)
{
    Place p;
    for (size_t i = 0; i <= rang; ++i) {
        const int largeur = i < cellules.size() ? cellules[i].largeur : 1;
        int colonne = p.colonne;
        if (a_la_ligne(colonne, largeur, colonnes)) {
            ++p.rangee;
            p.colonne = 0;
        }
        if (i < rang)
            p.colonne = colonne;
    }
    return p;
}

void Disposition::changer(size_t depuis, int colonnes)
{
    if (curseur_a_part_) {
        debuts_.pop_back();
        curseur_a_part_ = false;
    }
    if (colonnes != colonnes_) {
        colonnes_ = colonnes;
        depuis = 0;
    }
    if (depuis >= connus_)
        return;
    // The row that holds cell `depuis` is laid out again from its start;
    // when `depuis` starts a row, from the start of the row before, where a
    // cell that has narrowed may now fit.
    while (debuts_.size() > 1 && debuts_.back() >= depuis)
        debuts_.pop_back();
    connus_ = debuts_.back();
    colonne_ = 0;
}

const std::vector<size_t> &Disposition::rangees(const std::vector<Cellule> &cellules)
{
    changer(std::min(connus_, cellules.size()), colonnes_);
    for (; connus_ < cellules.size(); ++connus_)
        if (a_la_ligne(colonne_, cellules[connus_].largeur, colonnes_))
            debuts_.push_back(connus_);
    int colonne = colonne_;
    if (a_la_ligne(colonne, 1, colonnes_)) {
        debuts_.push_back(connus_);
        curseur_a_part_ = true;
    }
    return debuts_;
}

Place Disposition::ou_va(const std::vector<Cellule> &cellules, size_t rang)
{
    const std::vector<size_t> &d = rangees(cellules);
    const auto rangee = std::upper_bound(d.begin(), d.end(), rang) - 1;
    Place p{static_cast<int>(rangee - d.begin()), 0};
    for (size_t i = *rangee; i < rang; ++i)
        p.colonne += cellules[i].largeur;
    return p;
}
