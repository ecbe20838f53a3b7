// ligne.cpp: the keys that edit the number's line, and what each does to
// it; see ligne.h.
//
// Assumptions:
// - The keys are those of the terminals in use today, as they send them
//   (xterm and its descendants, the Linux console, rxvt, st, screen and
//   tmux, vt100 and vt220): one table for all, and no description of the
//   terminal read, so that the keys are the same on every system, with a
//   terminfo database or without.
// - The words that Ctrl-Left and Ctrl-Right move over are those of the
//   BSD line editor, which users of this program have known: letters,
//   digits and "*?_-.[]~=", so that a number is one word. Alt-B, Alt-F,
//   Alt-D and Alt-Backspace, GNU readline's, take the same words. Ctrl-W
//   erases up to a blank, as terminals do.
// - Ctrl-Y, Ctrl-T and Ctrl-_ do what readline does: put back what the last
//   erasure took, swap two characters, undo the last change. Characters
//   typed one after another are one change, as readline undoes them.
// - A character is typed only if it takes room on the screen: no control
//   character, no combining accent that would sit unseen in the number. A
//   Tab is kept, shown as a blank, as it ends the number when piped.

#include "ligne.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace
{

enum class Action {
    rien,
    gauche,
    droite,
    debut,
    bout,
    mot_precedent,
    mot_suivant,
    supprimer,       // the character under the cursor
    effacer_arriere, // the character before it
    couper_fin,      // from the cursor to the end
    effacer_ligne,
    effacer_mot, // the word before the cursor, up to a blank
    effacer_ecran,
    valider,
    fin_ou_supprimer,      // Ctrl-D
    effacer_mot_suivant,   // Alt-D: to the end of the word after the cursor
    effacer_mot_precedent, // Alt-Backspace: from the start of the word before it
    coller,                // Ctrl-Y
    echanger,              // Ctrl-T
    annuler,               // Ctrl-_
};

// The escape sequences of the keys that edit the line. Every other
// sequence (Up and Down, function keys, Page Up, Insert, a key with a
// modifier the editor has no use for, a mouse report) does nothing.
struct Sequence {
    const char *octets;
    Action action;
};
const Sequence sequences[] = {
    {"\x1b[D", Action::gauche},
    {"\x1bOD", Action::gauche},
    {"\x1b[C", Action::droite},
    {"\x1bOC", Action::droite},
    {"\x1b[H", Action::debut},
    {"\x1bOH", Action::debut},
    {"\x1b[1~", Action::debut},
    {"\x1b[7~", Action::debut}, // rxvt
    {"\x1b[F", Action::bout},
    {"\x1bOF", Action::bout},
    {"\x1b[4~", Action::bout},
    {"\x1b[8~", Action::bout}, // rxvt
    {"\x1b[3~", Action::supprimer},
    {"\x1b[P", Action::supprimer}, // st
    {"\x1b[1;5D", Action::mot_precedent},
    {"\x1b[1;5C", Action::mot_suivant},
    {"\x1bOd", Action::mot_precedent},
    {"\x1bOc", Action::mot_suivant}, // rxvt
    {"\x1bOM", Action::valider},     // the keypad's Enter in application mode
    // Alt with a key: Escape and the key (touches.h).
    {"\x1b"
     "b",
     Action::mot_precedent},
    {"\x1b"
     "B",
     Action::mot_precedent},
    {"\x1b"
     "f",
     Action::mot_suivant},
    {"\x1b"
     "F",
     Action::mot_suivant},
    {"\x1b"
     "d",
     Action::effacer_mot_suivant},
    {"\x1b"
     "D",
     Action::effacer_mot_suivant},
    {"\x1b\x7f", Action::effacer_mot_precedent},
    {"\x1b\b", Action::effacer_mot_precedent},
};

// The control keys that edit the line; every other one does nothing.
Action action_de_controle(wchar_t c)
{
    switch (c) {
    case L'\x01':
        return Action::debut;
    case L'\x05':
        return Action::bout;
    case L'\x02':
        return Action::gauche;
    case L'\x06':
        return Action::droite;
    case L'\x08':
    case L'\x7f':
        return Action::effacer_arriere;
    case L'\x0b':
        return Action::couper_fin;
    case L'\x15':
        return Action::effacer_ligne;
    case L'\x17':
        return Action::effacer_mot;
    case L'\x0c':
        return Action::effacer_ecran;
    case L'\n':
    case L'\r':
        return Action::valider;
    case L'\x04':
        return Action::fin_ou_supprimer;
    case L'\x19':
        return Action::coller;
    case L'\x14':
        return Action::echanger;
    case L'\x1f':
        return Action::annuler;
    default:
        return Action::rien;
    }
}

// The keypad's keys in application mode, which a program that crashed can
// leave on: the characters printed on them.
wchar_t caractere_du_pave(const std::string &sequence)
{
    if (sequence.size() != 3 || sequence[1] != 'O')
        return 0;
    const char c = sequence[2];
    if (c >= 'p' && c <= 'y')
        return static_cast<wchar_t>(L'0' + (c - 'p'));
    switch (c) {
    case 'n':
        return L'.';
    case 'k':
        return L'+';
    case 'm':
        return L'-';
    default:
        return 0;
    }
}

Action action(const Touche &touche, wchar_t &caractere)
{
    caractere = 0;
    switch (touche.genre) {
    case Genre::caractere:
        if ((touche.caractere < 0x20 && touche.caractere != L'\t') || touche.caractere == 0x7f)
            return action_de_controle(touche.caractere);
        caractere = touche.caractere;
        return Action::rien;
    case Genre::echappement: // as on a Windows console
        return Action::effacer_ligne;
    case Genre::sequence: {
        caractere = caractere_du_pave(touche.octets);
        const Sequence *s =
            std::find_if(std::begin(sequences), std::end(sequences),
                         [&](const Sequence &k) { return touche.octets == k.octets; });
        return s == std::end(sequences) ? Action::rien : s->action;
    }
    default: // a late answer of the terminal's, a byte that makes no character
        return Action::rien;
    }
}

bool de_mot(wchar_t c, const Codage &codage)
{
    return codage.alphanumerique(c) || (c != 0 && std::wcschr(L"*?_-.[]~=", c));
}

// The cursor's cell after moving back over one word, or forward to the end
// of the next one.
size_t mot_avant(const Ligne &l, const Codage &codage)
{
    size_t i = l.curseur;
    while (i > l.debut && !de_mot(l.cellules[i - 1].caractere, codage))
        --i;
    while (i > l.debut && de_mot(l.cellules[i - 1].caractere, codage))
        --i;
    return i;
}

size_t mot_apres(const Ligne &l, const Codage &codage)
{
    size_t i = l.curseur;
    while (i < l.cellules.size() && !de_mot(l.cellules[i].caractere, codage))
        ++i;
    while (i < l.cellules.size() && de_mot(l.cellules[i].caractere, codage))
        ++i;
    return i;
}

// Puts `par` in place of the cells [debut, fin), the cursor then at
// `curseur`, and records the change for Ctrl-_.
Effet remplacer(Ligne &l, size_t debut, size_t fin, const std::vector<Cellule> &par, size_t curseur)
{
    if (debut >= fin && par.empty())
        return {Issue::rien, l.cellules.size()};
    const auto de = l.cellules.begin() + static_cast<long>(debut);
    l.changements.push_back({debut,
                             std::vector<Cellule>(de, l.cellules.begin() + static_cast<long>(fin)),
                             par.size(), l.curseur});
    l.cellules.erase(de, l.cellules.begin() + static_cast<long>(fin));
    l.cellules.insert(l.cellules.begin() + static_cast<long>(debut), par.begin(), par.end());
    l.curseur = curseur;
    return {Issue::rien, debut};
}

// A character typed at the cursor: one right after the one before joins its
// change, as readline undoes a word typed at once (and a paste costs no
// change a character).
Effet taper(Ligne &l, Cellule cellule)
{
    Changement *dernier = l.changements.empty() ? nullptr : &l.changements.back();
    if (dernier != nullptr && dernier->otees.empty() &&
        dernier->debut + dernier->posees == l.curseur)
        ++dernier->posees;
    else
        l.changements.push_back({l.curseur, {}, 1, l.curseur});
    l.cellules.insert(l.cellules.begin() + static_cast<long>(l.curseur), cellule);
    return {Issue::rien, l.curseur++};
}

// Erases the cells [debut, fin) and leaves the cursor at `debut`; an
// erasure that Ctrl-Y puts back keeps what it took.
Effet effacer(Ligne &l, size_t debut, size_t fin, bool a_garder = false)
{
    if (debut >= fin)
        return {Issue::rien, l.cellules.size()};
    if (a_garder)
        l.coupe.assign(l.cellules.begin() + static_cast<long>(debut),
                       l.cellules.begin() + static_cast<long>(fin));
    return remplacer(l, debut, fin, {}, debut);
}

Effet placer_curseur(Ligne &l, size_t rang)
{
    l.curseur = rang;
    return {Issue::rien, l.cellules.size()};
}

// readline's rule: the character before the cursor and the one under it
// swapped, the cursor past them; at the end, the two before it.
Effet echanger(Ligne &l)
{
    const size_t taille = l.cellules.size();
    if (l.curseur == l.debut || taille - l.debut < 2)
        return {Issue::rien, taille};
    const size_t a = l.curseur == taille ? l.curseur - 2 : l.curseur - 1;
    return remplacer(l, a, a + 2, {l.cellules[a + 1], l.cellules[a]}, a + 2);
}

Effet annuler(Ligne &l)
{
    if (l.changements.empty())
        return {Issue::rien, l.cellules.size()};
    const Changement c = std::move(l.changements.back());
    l.changements.pop_back();
    const auto de = l.cellules.begin() + static_cast<long>(c.debut);
    l.cellules.erase(de, de + static_cast<long>(c.posees));
    l.cellules.insert(l.cellules.begin() + static_cast<long>(c.debut), c.otees.begin(),
                      c.otees.end());
    l.curseur = c.curseur;
    return {Issue::rien, c.debut};
}

} // namespace

Effet editer(Ligne &l, const Touche &touche, const Codage &codage)
{
    wchar_t c = 0;
    const Action a = action(touche, c);
    const size_t taille = l.cellules.size();
    if (c != 0) {
        // A Tab takes one column, drawn as a blank (dessin.cpp): a tab stop
        // would move with the prompt's width, and the number ends at it all
        // the same.
        const bool tab = c == L'\t';
        const int colonnes = tab ? 1 : codage.chasse(c);
        if (colonnes <= 0)
            return {Issue::rien, taille};
        return taper(l, Cellule{c, colonnes});
    }
    switch (a) {
    case Action::rien:
        return {Issue::rien, taille};
    case Action::gauche:
        return placer_curseur(l, l.curseur > l.debut ? l.curseur - 1 : l.debut);
    case Action::droite:
        return placer_curseur(l, std::min(l.curseur + 1, taille));
    case Action::debut:
        return placer_curseur(l, l.debut);
    case Action::bout:
        return placer_curseur(l, taille);
    case Action::mot_precedent:
        return placer_curseur(l, mot_avant(l, codage));
    case Action::mot_suivant:
        return placer_curseur(l, mot_apres(l, codage));
    case Action::supprimer:
        return effacer(l, l.curseur, std::min(l.curseur + 1, taille));
    case Action::effacer_arriere:
        return effacer(l, l.curseur > l.debut ? l.curseur - 1 : l.debut, l.curseur);
    case Action::couper_fin:
        return effacer(l, l.curseur, taille, true);
    case Action::effacer_ligne:
        return effacer(l, l.debut, taille, true);
    case Action::effacer_mot: {
        size_t debut = l.curseur;
        while (debut > l.debut && codage.blanc(l.cellules[debut - 1].caractere))
            --debut;
        while (debut > l.debut && !codage.blanc(l.cellules[debut - 1].caractere))
            --debut;
        return effacer(l, debut, l.curseur, true);
    }
    case Action::effacer_mot_suivant:
        return effacer(l, l.curseur, mot_apres(l, codage), true);
    case Action::effacer_mot_precedent:
        return effacer(l, mot_avant(l, codage), l.curseur, true);
    case Action::coller:
        return remplacer(l, l.curseur, l.curseur, l.coupe, l.curseur + l.coupe.size());
    case Action::echanger:
        return echanger(l);
    case Action::annuler:
        return annuler(l);
    case Action::effacer_ecran:
        return {Issue::effacer_ecran, taille};
    case Action::valider:
        return {Issue::validee, taille};
    case Action::fin_ou_supprimer:
        if (taille == l.debut)
            return {Issue::fin, taille};
        return effacer(l, l.curseur, std::min(l.curseur + 1, taille));
    }
    return {Issue::rien, taille};
}

std::vector<Cellule> cellules(const char *texte, const Codage &codage)
{
    std::vector<Cellule> c;
    const char *fin = texte + std::strlen(texte);
    for (const char *p = texte; p < fin;) {
        wchar_t w = 0;
        const size_t n = codage.decoder(p, static_cast<size_t>(fin - p), w);
        if (n >= static_cast<size_t>(-2)) { // not in the encoding: a byte, a column
            c.push_back({static_cast<wchar_t>(static_cast<unsigned char>(*p)), 1});
            ++p;
            continue;
        }
        c.push_back({w, std::max(codage.chasse(w), 1)});
        p += n;
    }
    return c;
}

std::string texte_saisi(const Ligne &ligne, const Codage &codage)
{
    std::string s;
    for (size_t i = ligne.debut; i < ligne.cellules.size(); ++i) {
        char octets[MB_LEN_MAX];
        const size_t n = codage.encoder(ligne.cellules[i].caractere, octets);
        if (n != static_cast<size_t>(-1))
            s.append(octets, n);
    }
    return s;
}
