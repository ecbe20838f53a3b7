// question.cpp: the cursor's question and what its answer tells; see
// question.h.

#include "question.h"

#include <algorithm>
#include <cstdlib>

void Question::posee(long long moment)
{
    ++posees_;
    ++attendues_;
    derniere_ = moment;
}

void Question::repondue()
{
    if (attendues_ > 0)
        --attendues_;
}

std::optional<long long> Question::jusqua(long long delai) const
{
    if (attendues_ == 0)
        return std::nullopt;
    return derniere_ + delai;
}

bool sous_xterm()
{
    return std::getenv("XTERM_VERSION") != nullptr && std::getenv("TMUX") == nullptr &&
           std::getenv("STY") == nullptr;
}

bool question_utile(const Etendue &etendue, int avant, int apres)
{
    return ou_va(etendue.cellules, etendue.curseur, avant).rangee !=
           ou_va(etendue.cellules, etendue.curseur, apres).rangee;
}

int rangees_au_dessus(const Etendue &etendue, int avant, int apres, std::optional<int> colonne,
                      bool &garde_ses_rangees)
{
    const Place gardee = ou_va(etendue.cellules, etendue.curseur, avant),
                refluee = ou_va(etendue.cellules, etendue.curseur, apres);
    if (gardee.rangee == refluee.rangee)
        return gardee.rangee;
    if (!colonne) // no answer: the rows were kept
        return gardee.rangee;
    // Past the last column: a terminal that reflowed (tmux) holds its cursor
    // at the end of the full row, waiting to wrap, not on the next one.
    if (*colonne >= apres && refluee.colonne == 0 && refluee.rangee > 0) {
        garde_ses_rangees = false;
        return refluee.rangee - 1;
    }
    // Rows kept, the cursor stays in its column, or the last one.
    const int colonne_gardee = std::min(gardee.colonne, apres - 1);
    if (refluee.colonne != colonne_gardee)
        garde_ses_rangees = *colonne != refluee.colonne;
    return garde_ses_rangees ? gardee.rangee : refluee.rangee;
}
