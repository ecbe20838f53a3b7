// editeur.cpp: the number's line on a POSIX terminal, edited with libedit.
//
// A Windows console lets the user edit the line before the program sees it;
// here libedit does that job, so that arrows, Home, End and Delete edit the
// line instead of sending their escape codes into the number. It is used
// only when standard input and output are both terminals and TERM names one
// that can move its cursor up.
//
// Assumptions:
// - libedit reads its keys through lire_caractere() below, whole keys that
//   lire_touche() (terminal_posix.cpp, touches.cpp) has read, so that a stop
//   or a resize is dealt with here, outside any signal handler, and a key
//   whose bytes arrive apart is still one key.
// - One rule for keys: each one either edits what the screen shows or does
//   nothing. Only the keys of the tables below reach libedit; no other key,
//   escape sequence, control character or character that takes no room on
//   the screen (a combining accent) does, so that libedit's own prefixes
//   (Meta, a repeat count, quoted insert) can never be entered.
// - No configuration file is read: the keys are the same for every user.

#include "editeur.h"
#include "redessin.h"
#include "terminal_posix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <histedit.h>
#include <iterator>
#include <sstream>
#include <termcap.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// libedit redraws a line that changes across the right margin wrongly on a
// terminal that can neither insert nor delete a character (a vt100): there,
// each change has the whole line drawn anew.
bool redessin_entier = false;

unsigned char apres_effacement()
{
    return redessin_entier ? CC_REDISPLAY : CC_REFRESH;
}

// What the program hands to libedit after a character it has inserted
// itself, for the whole line to be drawn anew: a control key that no user's
// key reaches libedit as.
constexpr wchar_t redessiner_tout = L'\x1d';

// What the terminal's own description says its editing keys send (Delete,
// Home, End, Left, Right), where that is not in the table above.
std::vector<std::pair<std::string, const char *>> touches_du_terminal;

void lire_touches_du_terminal()
{
    const struct {
        const char *nom; // its termcap name
        const char *commande;
    } noms[] = {{"kD", "morvatel-delete"},
                {"kh", "ed-move-to-beg"},
                {"@7", "ed-move-to-end"},
                {"kl", "ed-prev-char"},
                {"kr", "ed-next-char"}};
    touches_du_terminal.clear();
    for (const auto &n : noms) {
        char chaines[256], *zone = chaines;
        const char *sequence = tgetstr(n.nom, &zone);
        if (sequence != nullptr && sequence[0] == '\x1b' && sequence[1] != '\0')
            touches_du_terminal.emplace_back(sequence, n.commande);
    }
}

// The terminal descriptions that the archive for any Linux carries beside
// the program (share/morvatel/terminfo, next to bin/), searched after the
// system's database (the empty entry of TERMINFO_DIRS stands for it), so
// that a system without one still has the line edited. Where the program
// has none beside it (a package's /usr/bin), nothing changes.
void descriptions_voisines()
{
    char chemin[4096];
    const ssize_t taille = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    if (taille <= 0)
        return;
    std::string dossier(chemin, static_cast<size_t>(taille));
    const size_t barre = dossier.rfind('/');
    if (barre == std::string::npos)
        return;
    dossier.replace(barre, std::string::npos, "/../share/morvatel/terminfo");
    if (dossier.find(':') != std::string::npos || access(dossier.c_str(), X_OK) != 0)
        return;
    const char *avant = std::getenv("TERMINFO_DIRS");
    setenv("TERMINFO_DIRS", (std::string(avant != nullptr ? avant : "") + ":" + dossier).c_str(),
           1);
}

// The terminal type that libedit is to drive, or nothing when no editor can
// serve here. The editor needs both ends on the terminal, and a terminal
// that can move its cursor up: on any other (a dumb one, a printing one),
// the editor's redrawing would show as garbage. A type that the terminfo
// database does not know (a newer emulator reached over ssh: xterm-kitty,
// xterm-ghostty...) is driven as xterm, whose controls every such emulator
// speaks; with no database at all, and none beside the program, the line is
// read as on a dumb terminal.
std::optional<std::string> type_du_terminal()
{
    const char *type = std::getenv("TERM");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || type == nullptr || *type == '\0')
        return std::nullopt;
    descriptions_voisines();
    for (const char *essai : {type, "xterm"}) {
        char entree[4096]; // where the termcap interface writes the entry, if it does
        if (tgetent(entree, essai) != 1)
            continue;
        char chaines[1024], *zone = chaines;
        if (tgetstr("up", &zone) == nullptr)
            return std::nullopt;
        redessin_entier = (tgetstr("dc", &zone) == nullptr && tgetstr("DC", &zone) == nullptr) ||
                          (tgetstr("ic", &zone) == nullptr && tgetstr("IC", &zone) == nullptr &&
                           tgetstr("im", &zone) == nullptr);
        lire_touches_du_terminal();
        return std::string(essai);
    }
    return std::nullopt;
}

const char *invite_affichee = "";

char *invite_editeur(EditLine *)
{
    return const_cast<char *>(invite_affichee);
}

// The escape sequences of the keys that move over the line, as terminals
// send them. Every other sequence (Up and Down, function keys, Page Up,
// Insert, a key with a modifier the editor has no use for) is dropped
// whole: none of its bytes may reach the number.
const struct {
    const char *sequence;
    const char *commande;
} touches[] = {
    {"\x1b[D", "ed-prev-char"},     {"\x1bOD", "ed-prev-char"},    {"\x1b[C", "ed-next-char"},
    {"\x1bOC", "ed-next-char"},     {"\x1b[H", "ed-move-to-beg"},  {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},  {"\x1b[7~", "ed-move-to-beg"}, {"\x1b[F", "ed-move-to-end"},
    {"\x1bOF", "ed-move-to-end"},   {"\x1b[4~", "ed-move-to-end"}, {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "morvatel-delete"}, {"\x1b[1;5D", "ed-prev-word"}, {"\x1b[1;5C", "em-next-word"},
    {"\x1bOd", "ed-prev-word"},                                    // rxvt's Ctrl-Left
    {"\x1bOc", "em-next-word"},     {"\x1b[P", "morvatel-delete"}, // st's Delete
};

// The keypad's keys in application mode, which a program that crashed can
// leave on: the characters printed on them.
std::optional<wchar_t> touche_du_pave(const std::string &sequence)
{
    if (sequence.size() != 3 || sequence[1] != 'O')
        return std::nullopt;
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
    case 'M':
        return L'\r';
    default:
        return std::nullopt;
    }
}

// The control keys that edit the line; every other one does nothing.
// Erasing is the program's own (below).
const struct {
    const char *touche;
    const char *commande;
} controles[] = {
    {"^A", "ed-move-to-beg"},  {"^E", "ed-move-to-end"},     {"^B", "ed-prev-char"},
    {"^F", "ed-next-char"},    {"^H", "morvatel-backspace"}, {"^?", "morvatel-backspace"},
    {"^K", "ed-kill-line"},    {"^U", "em-kill-line"},       {"^W", "morvatel-word"},
    {"^L", "ed-clear-screen"}, {"^J", "ed-newline"},         {"^M", "ed-newline"},
    {"^D", "morvatel-eof"},
};

// What Escape pressed alone hands to libedit: Ctrl-U, which erases the
// line, as Escape does on a Windows console.
constexpr wchar_t efface_ligne = L'\x15';

// The command that a control key of the table runs; nothing for another.
const char *commande_du_controle(wchar_t c)
{
    const auto t = std::find_if(std::begin(controles), std::end(controles), [c](const auto &k) {
        const wchar_t code =
            k.touche[1] == '?' ? L'\x7f' : static_cast<wchar_t>(k.touche[1] & 0x1f);
        return code == c;
    });
    return t == std::end(controles) ? nullptr : t->commande;
}

// A character typed: a control key of the table, or a character that takes
// room on the screen.
bool admis(wchar_t c)
{
    if (c < 0x20 || c == 0x7f)
        return commande_du_controle(c) != nullptr;
    return std::iswprint(static_cast<wint_t>(c)) && wcwidth(c) > 0;
}

// The command that a key's escape sequence runs; nothing for one that the
// editor has no use for.
const char *commande_de_la_sequence(const std::string &sequence)
{
    const auto t = std::find_if(std::begin(touches), std::end(touches),
                                [&](const auto &k) { return sequence == k.sequence; });
    if (t != std::end(touches))
        return t->commande;
    const auto d = std::find_if(touches_du_terminal.begin(), touches_du_terminal.end(),
                                [&](const auto &k) { return sequence == k.first; });
    return d != touches_du_terminal.end() ? d->second : nullptr;
}

std::deque<Touche> lus_d_avance; // keys read while a resize was dealt with
int largeur_dessinee = 80;       // the width at which the line was last drawn

// The line as libedit has drawn it, the prompt included.
Etendue etendue(EditLine *editeur)
{
    const LineInfoW *ligne = el_wline(editeur);
    Etendue e;
    e.largeurs.assign(std::strlen(invite_affichee), 1);
    e.curseur = e.largeurs.size() + static_cast<size_t>(ligne->cursor - ligne->buffer);
    for (const wchar_t *c = ligne->buffer; c < ligne->lastchar; ++c)
        e.largeurs.push_back(std::max(wcwidth(*c), 1));
    return e;
}

// libedit shows a line taller than the window by its last rows, and knows
// where its cursor is only when the cursor is on the last of them: there,
// and only there, the cursor stays while the line does not fit. Typed at
// the end, the line may grow; elsewhere, a character that would make it too
// tall is not taken, and a key that would move the cursor back does
// nothing.
bool trop_haute(EditLine *editeur, const Etendue &e)
{
    int lignes = 0, colonnes = 0;
    if (el_get(editeur, EL_GETTC, "li", &lignes) != 0 ||
        el_get(editeur, EL_GETTC, "co", &colonnes) != 0 || lignes <= 0 || colonnes <= 0)
        return false;
    return place(e, e.largeurs.size(), colonnes).ligne >= lignes;
}

bool au_bout(const Etendue &e)
{
    return e.curseur == e.largeurs.size();
}

// After a resize or a stop, a line that no longer fits has its cursor put
// at its end.
void curseur_au_bout_si_trop_haute(EditLine *editeur)
{
    const Etendue e = etendue(editeur);
    if (!au_bout(e) && trop_haute(editeur, e))
        el_cursor(editeur, static_cast<int>(e.largeurs.size() - e.curseur));
}

// Whether libedit may be handed a key that runs `commande`, or the character
// `c` (inserted where the cursor is).
bool permise(EditLine *editeur, const char *commande)
{
    const Etendue e = etendue(editeur);
    if (!trop_haute(editeur, e))
        return true;
    return std::strcmp(commande, "ed-prev-char") != 0 &&
           std::strcmp(commande, "ed-move-to-beg") != 0 &&
           std::strcmp(commande, "ed-prev-word") != 0;
}

bool permis(EditLine *editeur, wchar_t c)
{
    Etendue e = etendue(editeur);
    if (au_bout(e) || c < 0x20 || c == 0x7f)
        return true;
    e.largeurs.push_back(std::max(wcwidth(c), 1));
    return !trop_haute(editeur, e);
}

// The line drawn anew where the cursor is, for the terminal's size now
// (`largeur`, or the one it says): after a resize, or after a stop, during
// which a resize reaches the shell and not the program.
void dessiner_a_la_taille(EditLine *editeur, std::optional<int> largeur)
{
    el_resize(editeur);
    largeur_dessinee = largeur ? *largeur : largeur_terminal();
    curseur_au_bout_si_trop_haute(editeur);
    el_set(editeur, EL_REFRESH);
}

// After a resize, the line drawn anew, whole, under one prompt; stopped
// meanwhile, the shell has written under the line, which is drawn anew
// there.
void redessiner(EditLine *editeur)
{
    dessiner_a_la_taille(editeur,
                         preparer_redessin(etendue(editeur), largeur_dessinee, lus_d_avance));
}

// The next key, a stop or a resize dealt with on the way; false at the end
// of input.
bool touche_suivante(EditLine *editeur, Touche &touche)
{
    for (;;) {
        if (!lus_d_avance.empty()) {
            touche = lus_d_avance.front();
            lus_d_avance.pop_front();
            return true;
        }
        switch (lire_touche(touche)) {
        case Evenement::reprise:
            dessiner_a_la_taille(editeur, std::nullopt);
            continue;
        case Evenement::redimensionnement:
            redessiner(editeur);
            continue;
        case Evenement::entree:
            return true;
        default:
            return false;
        }
    }
}

// The editor's reading of one character, in place of libedit's own: it
// hands over the keys of the tables, and Escape alone as the line's erasing.
std::wstring a_rendre; // the rest of a sequence being handed over

int lire_caractere(EditLine *editeur, wchar_t *caractere)
{
    if (!a_rendre.empty()) {
        *caractere = a_rendre.front();
        a_rendre.erase(0, 1);
        return 1;
    }
    for (Touche touche; touche_suivante(editeur, touche);) {
        if (touche.genre == Genre::sequence) {
            if (const std::optional<wchar_t> c = touche_du_pave(touche.octets)) {
                touche.genre = Genre::caractere;
                touche.caractere = *c;
            }
        }
        switch (touche.genre) {
        case Genre::caractere: {
            const char *commande = commande_du_controle(touche.caractere);
            if (!admis(touche.caractere) || !permis(editeur, touche.caractere) ||
                (commande != nullptr && !permise(editeur, commande)))
                continue;
            if (redessin_entier && touche.caractere >= 0x20 && touche.caractere != 0x7f) {
                const wchar_t texte[] = {touche.caractere, L'\0'};
                el_winsertstr(editeur, texte);
                *caractere = redessiner_tout;
                return 1;
            }
            *caractere = touche.caractere;
            return 1;
        }
        case Genre::echappement:
            *caractere = efface_ligne;
            return 1;
        case Genre::sequence: {
            const char *commande = commande_de_la_sequence(touche.octets);
            if (commande == nullptr || !permise(editeur, commande))
                continue;
            a_rendre.assign(touche.octets.begin() + 1, touche.octets.end());
            *caractere = L'\x1b';
            return 1;
        }
        default: // a late answer of the terminal's, a byte that makes no character
            continue;
        }
    }
    return 0;
}

// The erasing keys: Delete, Backspace and Ctrl-W (the word before the
// cursor, up to a blank, as terminals have it).
unsigned char effacer_suivant(EditLine *editeur, int)
{
    const LineInfoW *ligne = el_wline(editeur);
    if (ligne->cursor == ligne->lastchar)
        return CC_NORM;
    el_cursor(editeur, 1);
    el_wdeletestr(editeur, 1);
    return apres_effacement();
}

unsigned char effacer_precedent(EditLine *editeur, int)
{
    const LineInfoW *ligne = el_wline(editeur);
    if (ligne->cursor == ligne->buffer)
        return CC_NORM;
    el_wdeletestr(editeur, 1);
    return apres_effacement();
}

unsigned char effacer_mot(EditLine *editeur, int)
{
    const LineInfoW *ligne = el_wline(editeur);
    const wchar_t *debut = ligne->cursor;
    while (debut > ligne->buffer && std::iswspace(static_cast<wint_t>(debut[-1])))
        --debut;
    while (debut > ligne->buffer && !std::iswspace(static_cast<wint_t>(debut[-1])))
        --debut;
    if (debut == ligne->cursor)
        return CC_NORM;
    el_wdeletestr(editeur, static_cast<int>(ligne->cursor - debut));
    return apres_effacement();
}

// Ctrl-D: the end of input on an empty line, as on a plain terminal, which
// shows nothing for it; elsewhere it deletes the character under the cursor.
unsigned char fin_ou_effacement(EditLine *editeur, int c)
{
    const LineInfoW *ligne = el_wline(editeur);
    return ligne->buffer == ligne->lastchar ? CC_EOF : effacer_suivant(editeur, c);
}

} // namespace

std::optional<std::string> lire_ligne_editee(const char *invite)
{
    const std::optional<std::string> type = type_du_terminal();
    if (!type)
        return std::nullopt;

    // The user's modes are saved, and the locale of the keys taken, before
    // libedit starts: it measures and moves over characters by the C
    // library's idea of the encoding, which it reads then (the C++ streams
    // keep the classic locale throughout). It takes the terminal's type from
    // TERM as it starts: for a type the database lacks, it is shown the one
    // chosen, then TERM is put back.
    prendre_terminal();
    const std::string type_utilisateur = std::getenv("TERM");
    setenv("TERM", type->c_str(), 1);
    EditLine *editeur = el_init("morvatel", stdin, stdout, stderr);
    setenv("TERM", type_utilisateur.c_str(), 1);
    if (editeur == nullptr) {
        rendre_terminal();
        return std::nullopt;
    }
    el_set(editeur, EL_EDITOR, "emacs");
    el_set(editeur, EL_GETCFN, lire_caractere);
    el_set(editeur, EL_PROMPT, invite_editeur);
    // The wide form keeps the names as given; the narrow one copies them for good.
    el_wset(editeur, EL_ADDFN, L"morvatel-eof", L"", fin_ou_effacement);
    el_wset(editeur, EL_ADDFN, L"morvatel-delete", L"", effacer_suivant);
    el_wset(editeur, EL_ADDFN, L"morvatel-backspace", L"", effacer_precedent);
    el_wset(editeur, EL_ADDFN, L"morvatel-word", L"", effacer_mot);
    for (const auto &touche : touches)
        el_set(editeur, EL_BIND, touche.sequence, touche.commande, nullptr);
    for (const auto &touche : touches_du_terminal)
        el_set(editeur, EL_BIND, touche.first.c_str(), touche.second, nullptr);
    for (const auto &touche : controles)
        el_set(editeur, EL_BIND, touche.touche, touche.commande, nullptr);
    el_set(editeur, EL_BIND, "^]", "ed-redisplay", nullptr);
    // Between two lines libedit hands the terminal back in its ordinary
    // modes; without echo there, a key typed under a blank line in that
    // moment is not echoed once by the terminal and again by the editor.
    el_set(editeur, EL_SETTY, "-x", "-echo", nullptr);
    // Ctrl-S and Ctrl-Q are keys that do nothing, not flow control that
    // would freeze the screen.
    el_set(editeur, EL_SETTY, "-d", "-ixon", nullptr);

    std::string ligne;
    invite_affichee = invite;
    largeur_dessinee = largeur_terminal();
    for (;;) {
        // The editor's modes before its prompt: a key typed as soon as the
        // prompt shows must not meet the terminal's own echo.
        el_set(editeur, EL_PREP_TERM, 1);
        int taille = 0;
        const char *lue = el_gets(editeur, &taille);
        if (lue == nullptr || taille <= 0)
            break;
        ligne = lue;
        std::istringstream blancs(ligne);
        if (!(blancs >> std::ws).eof()) // the blanks that std::cin passes over
            break;
        // A blank line: the user goes on typing under it, as on a plain
        // terminal, and the prompt is not repeated.
        ligne.clear();
        invite_affichee = "";
    }

    el_end(editeur);
    rendre_terminal();
    lus_d_avance.clear();
    return ligne;
}
