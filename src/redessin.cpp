// redessin.cpp: the line shown again, whole and under one prompt, after
// the terminal's size has changed.
//
// Where the prompt now starts depends on whether the terminal reflowed its
// rows, which its answer to the cursor's question tells (question.h).
//
// Assumptions:
// - A terminal that, narrowed, sent the first rows of the rewrapped line to
//   its scrollback (tmux does at 20 columns) keeps them there: widened
//   again, it shows that old row above the whole line.
// - In a terminal that keeps its rows but is not known as xterm, a resize
//   where both kinds put the cursor in the same column is taken for a
//   rewrap: narrowed, the line is drawn from where its prompt would be once
//   rewrapped, over the rows just above it (the blank row under the banner);
//   narrowed then widened back, the old prompt's row stays above the line.
// - Resized while the program is stopped, the terminal tells it nothing:
//   the line is drawn at the size it has after fg (editeur.cpp).
// - A terminal lays the line out as disposition.h says.
// - The terminal speaks the ANSI controls that every terminal emulator of
//   today speaks: cursor up and down, erase in line, save and restore the
//   cursor. A terminal that speaks none of them (a vt52) has no size to
//   change.

#include "redessin.h"

#include "question.h"

#include <algorithm>

namespace
{

// What came of asking the terminal where its cursor is.
enum class Reponse {
    recue,         // the answer: `colonne` holds it
    aucune,        // no answer within the wait, or one that says no column
    redimensionne, // the size changed again meanwhile: ask anew once it is still
    reprise,       // the program was stopped and resumed meanwhile (Ctrl-Z, fg)
};

// The column where the terminal's cursor is (from 0), as it answers a cursor
// position report. Keys that come before the answer go to `lus`.
Reponse colonne_du_curseur(Session &session, int &colonne, std::deque<Touche> &lus)
{
    if (session.question().muette())
        return Reponse::aucune;
    session.demander_position();
    const long long fin = Session::maintenant() + attente::reponse;
    bool redimensionne = false; // its answer still comes: read on
    for (;;) {
        Touche touche;
        const Evenement e = session.lire_touche(
            touche, static_cast<int>(std::max(0LL, fin - Session::maintenant())));
        if (e == Evenement::reprise)
            return Reponse::reprise;
        if (e == Evenement::redimensionnement) {
            redimensionne = true;
            continue;
        }
        if (e != Evenement::entree)
            break;
        if (touche.genre != Genre::rapport) {
            lus.push_back(touche);
            continue;
        }
        colonne = touche.colonne - 1;
        if (redimensionne)
            return Reponse::redimensionne;
        return colonne >= 0 ? Reponse::recue : Reponse::aucune;
    }
    return redimensionne ? Reponse::redimensionne : Reponse::aucune;
}

} // namespace

std::string effacement(int rangees, int fin)
{
    // The line's rows erased one by one (erasing the screen below at once
    // would send it to the scrollback in some terminals), then the cursor
    // back at the prompt's place, saved there, as a row that the erasing
    // would go past at the screen's bottom is not there to come back over.
    std::string octets;
    if (rangees > 1)
        octets += "\x1b[" + std::to_string(rangees) + "A";
    else if (rangees == 1)
        octets += "\x1b[A";
    octets += "\r\x1b"
              "7";
    for (int i = 0; i <= fin; ++i)
        octets += i < fin ? "\x1b[K\x1b[B" : "\x1b[K";
    octets += "\x1b"
              "8";
    return octets;
}

void preparer_redessin(Session &session, const Etendue &etendue, int avant, std::deque<Touche> &lus)
{
    int rangees = 0, fin = 0, apres = 0; // rows above the cursor, and from the prompt to the end
    // The last resize counts, as a terminal that reflows undoes its own steps.
    for (bool stable = false; !stable;) {
        const Evenement e = session.attendre_entree(immobile_ms);
        if (e == Evenement::redimensionnement)
            continue;
        if (e == Evenement::reprise)
            return;
        apres = session.colonnes();

        stable = true;
        std::optional<int> colonne;
        if (question_utile(etendue, avant, apres)) {
            int c = 0;
            const Reponse r = colonne_du_curseur(session, c, lus);
            if (r == Reponse::reprise)
                return;
            if (r == Reponse::redimensionne || session.colonnes() != apres)
                stable = false; // resized again while it answered: once more
            else if (r == Reponse::recue)
                colonne = c;
        }
        rangees =
            rangees_au_dessus(etendue, avant, apres, colonne, session.question().garde_ses_rangees);
        const size_t bout = etendue.cellules.size();
        fin = std::max(ou_va(etendue.cellules, bout, avant).rangee,
                       ou_va(etendue.cellules, bout, apres).rangee); // whichever the terminal did
    }
    session.envoyer(effacement(rangees, fin));
}
