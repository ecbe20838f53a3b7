// redessin.cpp: the line shown again, whole and under one prompt, after
// the terminal's size has changed.
//
// Where the prompt now starts depends on the terminal: one that reflows
// (tmux, GNOME Terminal, Konsole, kitty, Windows Terminal, most of today's)
// has rewrapped the line to the new width, with the cursor at the same place
// in it; one that does not (xterm) has left every row where it was. The
// cursor's column, which the terminal reports, tells the two apart.
//
// Assumptions:
// - Where both kinds would put the cursor in the same column, the terminal
//   does as it did the last time it could be told. Before that, xterm keeps
//   its rows: it says it is there in the environment of what it starts
//   (XTERM_VERSION), which a multiplexer started in it (tmux: TMUX, GNU
//   screen: STY) takes over; any other terminal reflows, as most do.
// - A terminal answers within two seconds (attente_reponse_ms), however far
//   the link, and its bytes may come up to two seconds apart; one that does
//   not answer is taken to keep its rows, and is not asked again until an
//   answer has come after all. An answer that comes later still is read and
//   dropped, and one awaited when the program ends is waited for until five
//   seconds after the question.
// - In a terminal that keeps its rows but is not known as xterm, a resize
//   where both kinds put the cursor in the same column is taken for a
//   rewrap: narrowed, the line is drawn from where its prompt would be once
//   rewrapped, over the rows just above it (the blank row under the banner);
//   narrowed then widened back, the old prompt's row stays above the line.
// - A terminal that, narrowed, sent the first rows of the rewrapped line to
//   its scrollback (tmux does at 20 columns) keeps them there: widened
//   again, it shows that old row above the whole line.
// - Resized while the program is stopped, the terminal tells it nothing:
//   the line is drawn at the size it has after fg (editeur.cpp).
// - A terminal lays the line out as disposition.h says.
// - The terminal speaks the ANSI controls that every terminal emulator of
//   today speaks: cursor up and down, erase in line, save and restore the
//   cursor. A terminal that speaks none of them (a vt52) has no size to
//   change.

#include "redessin.h"

#include "terminal_posix.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

// The terminal keeps its rows, as far as is known.
bool terminal_garde_ses_rangees = sous_xterm();

// What came of asking the terminal where its cursor is.
enum class Reponse {
    recue,         // the answer: `colonne` holds it
    aucune,        // no answer within the wait, or one that says no column
    redimensionne, // the size changed again meanwhile: ask anew once it is still
    reprise,       // the program was stopped and resumed meanwhile (Ctrl-Z, fg)
};

// The column where the terminal's cursor is (from 0), as it answers a cursor
// position report. Keys that come before the answer go to `lus`.
Reponse colonne_du_curseur(int &colonne, std::deque<Touche> &lus)
{
    if (terminal_muet())
        return Reponse::aucune;
    demander_position();
    const auto fin =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(attente_reponse_ms);
    bool redimensionne = false; // its answer still comes: read on
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            fin - std::chrono::steady_clock::now());
        Touche touche;
        const Evenement e =
            lire_touche(touche, static_cast<int>(std::max(0L, static_cast<long>(reste.count()))));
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

bool sous_xterm()
{
    return std::getenv("XTERM_VERSION") != nullptr && std::getenv("TMUX") == nullptr &&
           std::getenv("STY") == nullptr;
}

bool question_utile(const Etendue &etendue, int avant, int apres)
{
    return place(etendue.cellules, etendue.curseur, avant).rangee !=
           place(etendue.cellules, etendue.curseur, apres).rangee;
}

int rangees_au_dessus(const Etendue &etendue, int avant, int apres, std::optional<int> colonne,
                      bool &garde_ses_rangees)
{
    const Place gardee = place(etendue.cellules, etendue.curseur, avant),
                refluee = place(etendue.cellules, etendue.curseur, apres);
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

void preparer_redessin(const Etendue &etendue, int avant, std::deque<Touche> &lus)
{
    int rangees = 0, fin = 0, apres = 0; // rows above the cursor, and from the prompt to the end
    // A window dragged to its size sends many resizes: the last one counts,
    // as a terminal that reflows undoes its own steps.
    for (bool stable = false; !stable;) {
        const Evenement e = attendre_entree(300);
        if (e == Evenement::redimensionnement)
            continue;
        if (e == Evenement::reprise)
            return;
        apres = largeur_terminal();

        stable = true;
        std::optional<int> colonne;
        if (question_utile(etendue, avant, apres)) {
            int c = 0;
            const Reponse r = colonne_du_curseur(c, lus);
            if (r == Reponse::reprise)
                return;
            if (r == Reponse::redimensionne || largeur_terminal() != apres)
                stable = false; // resized again while it answered: once more
            else if (r == Reponse::recue)
                colonne = c;
        }
        rangees = rangees_au_dessus(etendue, avant, apres, colonne, terminal_garde_ses_rangees);
        const size_t bout = etendue.cellules.size();
        fin = std::max(place(etendue.cellules, bout, avant).rangee,
                       place(etendue.cellules, bout, apres).rangee); // whichever the terminal did
    }

    // The line's rows erased one by one (erasing the screen below at once
    // would send it to the scrollback in some terminals), then the cursor
    // back at the prompt's place, saved there, as a row that the erasing
    // would go past at the screen's bottom is not there to come back over.
    if (rangees > 0)
        std::fprintf(stdout, "\x1b[%dA", rangees);
    std::fputs("\r\x1b"
               "7",
               stdout);
    for (int i = 0; i <= fin; ++i)
        std::fputs(i < fin ? "\x1b[K\x1b[B" : "\x1b[K", stdout);
    std::fputs("\x1b"
               "8",
               stdout);
    std::fflush(stdout);
}
