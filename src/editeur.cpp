// editeur.cpp: the number's line on a POSIX terminal, edited with libedit.
//
// A Windows console lets the user edit the line before the program sees it;
// here libedit does that job, so that arrows, Home, End and Delete edit the
// line instead of sending their escape codes into the number. It is used
// only when standard input and output are both terminals and TERM names one
// that can move the cursor.
//
// Assumptions:
// - libedit reads its keys through lire_caractere() below, which sleeps in
//   attendre_entree() (terminal_posix.cpp), so that a stop or a resize is
//   dealt with here, outside any signal handler.
// - One rule for keys: each one either edits what the screen shows or does
//   nothing. Only the keys of the tables below reach libedit; no other key,
//   escape sequence, control character or character that takes no room on
//   the screen (a combining accent) does, so that libedit's own prefixes
//   (Meta, a repeat count, quoted insert) can never be entered.
// - Keys arrive as UTF-8 when the user's locale says nothing else, and the
//   bytes of one key arrive together: an Escape that nothing follows within
//   a moment is the Escape key itself.
// - The terminal speaks the ANSI controls that every terminal emulator of
//   today speaks (cursor up and down, erase a row, save and restore the
//   cursor, cursor position report), which the redrawing after a resize
//   writes itself.
// - No configuration file is read: the keys are the same for every user.

#include "editeur.h"
#include "terminal_posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <histedit.h>
#include <iterator>
#include <sstream>
#include <sys/ioctl.h>
#include <termcap.h>
#include <unistd.h>

namespace
{

// The terminal type that libedit is to drive, or nothing when no editor can
// serve here. The editor needs both ends on the terminal, and a terminal
// that can move its cursor: a dumb one would show the editor's redrawing as
// garbage. A type that the terminfo database does not know (a newer
// emulator reached over ssh: xterm-kitty, xterm-ghostty...) is driven as
// xterm, whose controls every such emulator speaks; with no database at all
// the line is read as on a dumb terminal.
std::optional<std::string> type_du_terminal()
{
    const char *type = std::getenv("TERM");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || type == nullptr || *type == '\0' ||
        std::strcmp(type, "dumb") == 0)
        return std::nullopt;
    for (const char *essai : {type, "xterm"}) {
        char entree[4096]; // where the termcap interface writes the entry, if it does
        if (tgetent(entree, essai) == 1)
            return std::string(essai);
    }
    return std::nullopt;
}

const char *invite_affichee = "";

char *invite_editeur(EditLine *)
{
    return const_cast<char *>(invite_affichee);
}

// The escape sequences of the keys that edit the line, as terminals send
// them. Every other sequence (Up and Down, function keys, Page Up, Insert, a
// key with a modifier the editor has no use for) is dropped whole: none of
// its bytes may reach the number.
const struct {
    const char *sequence;
    const char *commande;
} touches[] = {
    {"\x1b[D", "ed-prev-char"},         {"\x1bOD", "ed-prev-char"},
    {"\x1b[C", "ed-next-char"},         {"\x1bOC", "ed-next-char"},
    {"\x1b[H", "ed-move-to-beg"},       {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},      {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},       {"\x1bOF", "ed-move-to-end"},
    {"\x1b[4~", "ed-move-to-end"},      {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"}, {"\x1b[1;5D", "ed-prev-word"},
    {"\x1b[1;5C", "em-next-word"},
};

// The control keys that edit the line; every other one does nothing.
// Ctrl-D is the program's own (fin_ou_effacement below).
const struct {
    const char *touche;
    const char *commande;
} controles[] = {
    {"^A", "ed-move-to-beg"},      {"^E", "ed-move-to-end"},
    {"^B", "ed-prev-char"},        {"^F", "ed-next-char"},
    {"^H", "em-delete-prev-char"}, {"^?", "em-delete-prev-char"},
    {"^K", "ed-kill-line"},        {"^U", "em-kill-line"},
    {"^W", "ed-delete-prev-word"}, // as terminals have it, not Emacs's region
    {"^L", "ed-clear-screen"},     {"^J", "ed-newline"},
    {"^M", "ed-newline"},          {"^D", "morvatel-eof"},
};

// What Escape pressed alone hands to libedit: Ctrl-U, which erases the
// line, as Escape does on a Windows console.
constexpr wchar_t efface_ligne = L'\x15';

// How long the rest of a key's escape sequence may take to come after its
// Escape, in milliseconds: the bytes of one key come in one write, and a
// person types the next key far later.
constexpr int suite_de_touche = 50;

bool controle_admis(wchar_t c)
{
    return std::any_of(std::begin(controles), std::end(controles), [c](const auto &k) {
        const wchar_t code =
            k.touche[1] == '?' ? L'\x7f' : static_cast<wchar_t>(k.touche[1] & 0x1f);
        return code == c;
    });
}

// A character typed: a control key of the table, or a character that takes
// room on the screen.
bool admis(wchar_t c)
{
    if (c < 0x20 || c == 0x7f)
        return controle_admis(c);
    return std::iswprint(static_cast<wint_t>(c)) && wcwidth(c) > 0;
}

// Bytes read ahead of their turn, while the program waited for the
// terminal's answer to a question; handed over before any other.
std::string lus_d_avance;

void redessiner(EditLine *editeur);

// One byte from the terminal: 1, 0 at the end of input, -1 on an error, -2
// when `delai` ms passed first (none when negative). A stop or a resize met
// on the way is dealt with here.
int lire_octet(EditLine *editeur, char &octet, int delai)
{
    for (;;) {
        // First what was read ahead, also while a resize was dealt with.
        if (!lus_d_avance.empty()) {
            octet = lus_d_avance.front();
            lus_d_avance.erase(0, 1);
            return 1;
        }
        switch (attendre_entree(delai)) {
        case Evenement::reprise:
            el_set(editeur, EL_REFRESH);
            continue;
        case Evenement::redimensionnement:
            redessiner(editeur);
            continue;
        case Evenement::delai:
            return -2;
        case Evenement::entree:
            break;
        }
        const ssize_t lu = read(STDIN_FILENO, &octet, 1);
        if (lu < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return lu == 1 ? 1 : static_cast<int>(lu);
    }
}

// One character from the terminal, decoded by the C library's locale, as
// lire_octet() answers.
int lire_un(EditLine *editeur, wchar_t *caractere, int delai = -1)
{
    char octets[MB_LEN_MAX];
    size_t n = 0;
    for (;;) {
        const int lu = lire_octet(editeur, octets[n], delai);
        if (lu != 1)
            return lu;

        ++n;
        std::mbstate_t etat{};
        const size_t taille = std::mbrtowc(caractere, octets, n, &etat);
        if (taille == static_cast<size_t>(-2) && n < sizeof octets)
            continue; // the rest of a multi-byte character is on its way
        if (taille >= static_cast<size_t>(-2)) {
            n = 0; // not a character: dropped, as a typing error
            continue;
        }
        return 1;
    }
}

// The rest of a key that began with Escape, into `sequence`: a CSI sequence
// (parameters and intermediates up to a final byte), an SS3 one (one byte),
// or one key pressed with Alt (Escape, then that key's own sequence). -2
// when nothing follows the Escape in time: the Escape key itself.
int lire_sequence(EditLine *editeur, std::string &sequence)
{
    sequence = "\x1b";
    wchar_t suivant;
    int lu = lire_un(editeur, &suivant, suite_de_touche);
    if (lu != 1)
        return lu;
    if (suivant == L'\x1b') { // Alt with a key that sends a sequence
        std::string cle;
        lu = lire_sequence(editeur, cle);
        sequence += cle;
        return lu == -2 ? 1 : lu;
    }
    sequence += suivant < 0x80 ? static_cast<char>(suivant) : '?';
    if (suivant != L'[' && suivant != L'O')
        return 1; // Alt with a key
    do {
        if ((lu = lire_un(editeur, &suivant, suite_de_touche)) != 1)
            return lu == -2 ? 1 : lu; // cut short: not a key of the table
        sequence += suivant < 0x80 ? static_cast<char>(suivant) : '?';
    } while (sequence[1] == '[' && suivant >= 0x20 && suivant < 0x40);
    return 1;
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
    for (;;) {
        int lu = lire_un(editeur, caractere);
        if (lu != 1)
            return lu;
        if (*caractere != L'\x1b') {
            if (admis(*caractere))
                return 1;
            continue;
        }

        std::string sequence;
        lu = lire_sequence(editeur, sequence);
        if (lu == -2) {
            *caractere = efface_ligne;
            return 1;
        }
        if (lu != 1)
            return lu;
        const bool connue = std::any_of(std::begin(touches), std::end(touches),
                                        [&](const auto &t) { return sequence == t.sequence; });
        if (connue) {
            a_rendre.assign(sequence.begin() + 1, sequence.end());
            return 1;
        }
        // Any other sequence, or a key pressed with Alt: nothing.
    }
}

// Ctrl-D: the end of input on an empty line, as on a plain terminal, which
// shows nothing for it; elsewhere it deletes the character under the cursor.
unsigned char fin_ou_effacement(EditLine *editeur, int)
{
    const LineInfo *ligne = el_line(editeur);
    if (ligne->buffer == ligne->lastchar)
        return CC_EOF;
    if (ligne->cursor == ligne->lastchar)
        return CC_NORM;
    el_cursor(editeur, 1);
    el_deletestr(editeur, 1);
    return CC_REFRESH;
}

// The terminal's width now, 80 when it does not say.
int largeur_terminal()
{
    winsize taille{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &taille) == 0 && taille.ws_col > 0 ? taille.ws_col : 80;
}

int largeur_dessinee = 80; // the width at which the line was last drawn

// The column where the terminal's cursor is (from 0), as it answers a
// cursor position report. Keys typed meanwhile are kept for later.
enum class Reponse { recue, aucune, redimensionne };

Reponse position_curseur(int &colonne)
{
    std::fputs("\x1b[6n", stdout);
    std::fflush(stdout);
    std::string recu;
    Reponse reponse = Reponse::aucune;
    for (;;) {
        const Evenement e = attendre_entree(300);
        if (e == Evenement::redimensionnement) {
            reponse = Reponse::redimensionne; // its answer still comes: read on
            continue;
        }
        if (e != Evenement::entree)
            break;
        char octet;
        if (read(STDIN_FILENO, &octet, 1) != 1)
            break;
        recu += octet;
        const size_t debut = recu.rfind("\x1b[");
        int c = 0;
        char fin = 0;
        if (octet == 'R' && debut != std::string::npos &&
            std::sscanf(recu.c_str() + debut, "\x1b[%*d;%d%c", &c, &fin) == 2 && fin == 'R') {
            recu.erase(debut);
            colonne = c - 1;
            if (reponse == Reponse::aucune)
                reponse = Reponse::recue;
            break;
        }
    }
    lus_d_avance += recu;
    return reponse;
}

// After a resize: the line shown again, whole, under one prompt. Where the
// prompt now starts depends on the terminal: one that reflows (tmux, GNOME
// Terminal, Konsole, kitty, Windows Terminal, most of today's) has rewrapped
// the line to the new width, with the cursor at the same place in it; one
// that does not (xterm) has left every row where it was. The cursor's
// column, which the terminal reports, tells the two apart. Where both would
// put it in the same column, the terminal is taken to do as it did the last
// time it could be told, or else to reflow, as most do; one that does not
// answer is taken not to.
bool garde_ses_lignes = false; // the terminal has shown that it does not reflow

void redessiner(EditLine *editeur)
{
    // Stopped meanwhile: the shell has written under the line, which is
    // shown again anew there.
    const auto anew = [editeur] {
        el_resize(editeur);
        largeur_dessinee = largeur_terminal();
        el_set(editeur, EL_REFRESH);
    };
    int lignes = 0, fin = 0, apres = 0; // rows above the cursor, and from the prompt to the end
    // A window dragged to its size sends many resizes: the last one counts,
    // as a terminal that reflows undoes its own steps.
    for (bool stable = false; !stable;) {
        const Evenement e = attendre_entree(300);
        if (e == Evenement::redimensionnement)
            continue;
        if (e == Evenement::reprise) {
            anew();
            return;
        }
        const int avant = largeur_dessinee;
        apres = largeur_terminal();

        // The cursor's place in the line as drawn: the prompt, then the
        // characters before the cursor.
        const LineInfoW *ligne = el_wline(editeur);
        int position = static_cast<int>(std::strlen(invite_affichee)), longueur = 0;
        for (const wchar_t *c = ligne->buffer; c < ligne->lastchar; ++c) {
            if (c == ligne->cursor)
                position += longueur;
            longueur += std::max(wcwidth(*c), 1);
        }
        if (ligne->cursor == ligne->lastchar)
            position += longueur;
        longueur += static_cast<int>(std::strlen(invite_affichee));

        const int lignes_sans_reflux = position / avant, lignes_reflux = position / apres;
        const int colonne_sans_reflux = std::min(position % avant, apres - 1);
        const int colonne_reflux = position % apres;
        stable = true;
        bool reflue = !garde_ses_lignes;
        if (lignes_sans_reflux != lignes_reflux) {
            int colonne = 0;
            const Reponse r = position_curseur(colonne);
            const Evenement pendant = attendre_entree(0);
            if (pendant == Evenement::reprise) {
                anew();
                return;
            }
            if (r == Reponse::redimensionne || largeur_terminal() != apres ||
                pendant == Evenement::redimensionnement) {
                stable = false; // resized again while it answered: once more
            } else if (r == Reponse::aucune) {
                reflue = false;
            } else if (colonne_reflux != colonne_sans_reflux) {
                garde_ses_lignes = colonne != colonne_reflux;
                reflue = !garde_ses_lignes;
            }
        }
        lignes = reflue ? lignes_reflux : lignes_sans_reflux;
        fin = std::max(longueur / avant, longueur / apres); // whichever the terminal did
    }

    el_resize(editeur);
    largeur_dessinee = apres;
    // The line's rows erased one by one (erasing the screen below at once
    // would send it to the scrollback in some terminals), then the cursor
    // back at the prompt's place, saved there, as a row that the erasing
    // would go past at the screen's bottom is not there to come back over;
    // libedit draws the line anew from it.
    if (lignes > 0)
        std::fprintf(stdout, "\x1b[%dA", lignes);
    std::fputs("\r\x1b"
               "7",
               stdout);
    for (int i = 0; i <= fin; ++i)
        std::fputs(i < fin ? "\x1b[K\x1b[B" : "\x1b[K", stdout);
    std::fputs("\x1b"
               "8",
               stdout);
    std::fflush(stdout);
    el_set(editeur, EL_REFRESH);
}

} // namespace

std::optional<std::string> lire_ligne_editee(const char *invite)
{
    const std::optional<std::string> type = type_du_terminal();
    if (!type)
        return std::nullopt;

    // libedit measures and moves over characters by the C library's idea of
    // the encoding, which it reads when it starts; the C++ streams keep the
    // classic locale throughout. Without a locale of the user's, the
    // terminal is taken to send UTF-8, as today's terminals do.
    const char *locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    // The user's modes are saved before libedit changes any of them. libedit
    // takes the terminal's type from TERM as it starts: for a type the
    // database lacks, it is shown the one chosen, then TERM is put back.
    prendre_terminal();
    const std::string type_utilisateur = std::getenv("TERM");
    setenv("TERM", type->c_str(), 1);
    EditLine *editeur = el_init("morvatel", stdin, stdout, stderr);
    setenv("TERM", type_utilisateur.c_str(), 1);
    if (editeur == nullptr) {
        rendre_terminal();
        std::setlocale(LC_CTYPE, "C");
        return std::nullopt;
    }
    el_set(editeur, EL_EDITOR, "emacs");
    el_set(editeur, EL_GETCFN, lire_caractere);
    el_set(editeur, EL_PROMPT, invite_editeur);
    // The wide form keeps the names as given; the narrow one copies them for good.
    el_wset(editeur, EL_ADDFN, L"morvatel-eof", L"", fin_ou_effacement);
    for (const auto &touche : touches)
        el_set(editeur, EL_BIND, touche.sequence, touche.commande, nullptr);
    for (const auto &touche : controles)
        el_set(editeur, EL_BIND, touche.touche, touche.commande, nullptr);
    // Between two lines libedit hands the terminal back in its ordinary
    // modes; without echo there, a key typed under a blank line in that
    // moment is not echoed once by the terminal and again by the editor.
    el_set(editeur, EL_SETTY, "-x", "-echo", nullptr);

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
    std::setlocale(LC_CTYPE, "C");
    lus_d_avance.clear();
    return ligne;
}
