// dessin.cpp: the line drawn on the terminal from what it shows; see
// dessin.h.
//
// One drawing does three things: it writes the cells from the first one
// that differs from what is shown to the end of the window, erases what
// was shown beyond them, and puts the cursor in its place. A key typed at
// the end writes one character; a move writes only a move.

#include "dessin.h"

#include <algorithm>
#include <climits>

namespace
{

// ESC [ n and `code`, n left out for 1.
void csi(std::string &octets, int nombre, char code)
{
    if (nombre <= 0)
        return;
    octets += "\x1b[";
    if (nombre > 1)
        octets += std::to_string(nombre);
    octets += code;
}

} // namespace

void Ecran::oublier()
{
    montre_ = Etendue{};
    ici_ = Place{};
}

bool Ecran::curseur_sous_la_ligne() const
{
    return !montre_.cellules.empty() && montre_.curseur == montre_.cellules.size() &&
           ici_.rangee > 0 && ici_.colonne == 0;
}

void Ecran::aller(std::string &octets, Place cible)
{
    if (ici_.colonne >= colonnes_) { // past the last column: waiting to wrap
        octets += '\r';
        ici_.colonne = 0;
    }
    if (cible.rangee < ici_.rangee)
        csi(octets, ici_.rangee - cible.rangee, 'A');
    else
        csi(octets, cible.rangee - ici_.rangee, 'B');
    if (cible.colonne == 0 && ici_.colonne > 0)
        octets += '\r';
    else if (cible.colonne == ici_.colonne - 1)
        octets += '\b';
    else if (cible.colonne < ici_.colonne)
        csi(octets, ici_.colonne - cible.colonne, 'D');
    else
        csi(octets, cible.colonne - ici_.colonne, 'C');
    ici_ = cible;
}

void Ecran::ecrire_cellule(std::string &octets, const Cellule &cellule)
{
    int colonne = ici_.colonne;
    if (a_la_ligne(colonne, cellule.largeur, colonnes_)) {
        // A wide character that does not fit: the terminal starts the next
        // row with it, and leaves the rest of this one as it was.
        if (ici_.colonne < colonnes_)
            octets += "\x1b[K";
        ++ici_.rangee;
    }
    char multi[MB_LEN_MAX];
    // A Tab takes one column, shown as a blank (ligne.cpp).
    const size_t n = codage_.encoder(cellule.caractere == L'\t' ? L' ' : cellule.caractere, multi);
    if (n != static_cast<size_t>(-1))
        octets.append(multi, n);
    else
        octets += '?';
    ici_.colonne = colonne;
}

void Ecran::ouvrir_rangee(std::string &octets)
{
    if (ici_.colonne >= colonnes_) {
        octets += " \r";
        ici_ = Place{ici_.rangee + 1, 0};
    }
}

bool Ecran::defiler(std::string &octets, const std::vector<Cellule> &apres, size_t premier,
                    bool bout_montre)
{
    const std::vector<Cellule> &avant = montre_.cellules;
    const size_t decale = premier - std::min(premier, premier_);
    const int rangs = haut_ - haut_montre_;
    if (avant.empty() || rangs <= 0 || montre_.curseur != avant.size() || decale == 0 ||
        decale >= avant.size() || apres.size() < avant.size() - decale ||
        !std::equal(avant.begin() + static_cast<long>(decale), avant.end(), apres.begin()))
        return false;
    const Place origine = ou_va(avant, decale, colonnes_);
    if (origine.rangee != rangs || origine.colonne != 0)
        return false;
    for (size_t i = avant.size() - decale; i < apres.size(); ++i)
        ecrire_cellule(octets, apres[i]);
    if (bout_montre)
        ouvrir_rangee(octets);
    ici_.rangee -= rangs;
    montre_.cellules = apres;
    return true;
}

void Ecran::effacer_au_dela(std::string &octets, const std::vector<Cellule> &avant, Place fin)
{
    Place fin_avant{};
    for (const Cellule &c : avant)
        if (a_la_ligne(fin_avant.colonne, c.largeur, colonnes_))
            ++fin_avant.rangee;
    if (fin_avant.rangee < fin.rangee ||
        (fin_avant.rangee == fin.rangee && fin_avant.colonne <= fin.colonne))
        return;
    if (fin.colonne < colonnes_) {
        aller(octets, fin);
        octets += "\x1b[K";
    }
    for (int r = fin.rangee + 1; r <= fin_avant.rangee; ++r) {
        aller(octets, Place{r, 0});
        octets += "\x1b[K";
    }
}

std::string Ecran::dessiner(const std::vector<Cellule> &cellules, size_t depuis, size_t curseur,
                            int colonnes, int rangees)
{
    if (colonnes != colonnes_)
        montre_ = Etendue{}; // nothing shown can be trusted at another width
    colonnes_ = std::max(colonnes, 1);
    disposition_.changer(depuis, colonnes_);
    const std::vector<size_t> &debuts = disposition_.rangees(cellules);
    const int total = static_cast<int>(debuts.size()), hauteur = std::max(rangees, 1);

    // The window: the rows that hold the cursor, as near the last ones as
    // the cursor allows.
    const int rang_curseur = disposition_.ou_va(cellules, curseur).rangee;
    haut_ = std::min(haut_, std::max(0, total - hauteur));
    haut_ = std::clamp(haut_, rang_curseur - hauteur + 1, rang_curseur);
    const size_t premier = debuts[static_cast<size_t>(haut_)];
    const size_t dernier =
        haut_ + hauteur < total ? debuts[static_cast<size_t>(haut_ + hauteur)] : cellules.size();
    const bool bout_montre = haut_ + hauteur >= total; // the row after the last cell too
    Etendue nouvelle{std::vector<Cellule>(cellules.begin() + static_cast<long>(premier),
                                          cellules.begin() + static_cast<long>(dernier)),
                     curseur - premier};
    const std::vector<Cellule> &apres = nouvelle.cellules;

    std::string octets;
    // Typed at the end of a line taller than the window: the rows that the
    // window leaves go off the top of the screen as the new ones are
    // written, which is what the terminal does anyway.
    defiler(octets, apres, premier, bout_montre);
    const std::vector<Cellule> &avant = montre_.cellules;
    const size_t k = static_cast<size_t>(
        std::mismatch(avant.begin(),
                      avant.begin() + static_cast<long>(std::min(avant.size(), apres.size())),
                      apres.begin())
            .first -
        avant.begin());
    if (k < apres.size() || k < avant.size()) {
        // From the end of the last cell that stays, so that a wide cell
        // pushed to the next row leaves no old character at the margin.
        Place depart = k == 0 ? Place{} : ou_va(apres, k - 1, colonnes_);
        if (k > 0)
            depart.colonne += apres[k - 1].largeur;
        if (depart.colonne >= colonnes_)
            depart = ou_va(apres, k, colonnes_);
        aller(octets, depart);
        for (size_t i = k; i < apres.size(); ++i)
            ecrire_cellule(octets, apres[i]);
        const Place fin = ici_;
        // The row after a full one, made by writing into it, so that the
        // terminal knows both for one line.
        if (bout_montre)
            ouvrir_rangee(octets);
        effacer_au_dela(octets, avant, fin);
    }
    aller(octets, ou_va(apres, nouvelle.curseur, colonnes_));
    montre_ = std::move(nouvelle);
    premier_ = premier;
    haut_montre_ = haut_;
    return octets;
}
