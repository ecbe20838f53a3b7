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
// - Keys arrive as UTF-8 when the user's locale says nothing else.
// - No configuration file is read: the keys are the same for every user.

#include "editeur.h"
#include "terminal_posix.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <histedit.h>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace
{

// The editor needs both ends on the terminal, and a terminal that can move
// its cursor: a dumb one would show the editor's redrawing as garbage.
bool editeur_possible()
{
    const char *type = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && type != nullptr && *type != '\0' &&
           std::strcmp(type, "dumb") != 0;
}

const char *invite_affichee = "";

char *invite_editeur(EditLine *)
{
    return const_cast<char *>(invite_affichee);
}

// The keys that edit the line, as terminals send them. Every other escape
// sequence (Up and Down, function keys, Page Up, Insert, a key with a
// modifier the editor has no use for) is dropped whole: none of its bytes
// may reach the number.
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

// One character from the terminal, decoded by the C library's locale.
int lire_un(EditLine *editeur, wchar_t *caractere)
{
    char octets[MB_LEN_MAX];
    size_t n = 0;
    for (;;) {
        switch (attendre_entree()) {
        case Evenement::reprise:
            el_set(editeur, EL_REFRESH);
            continue;
        case Evenement::redimensionnement:
            el_resize(editeur);
            continue;
        case Evenement::entree:
            break;
        }
        const ssize_t lu = read(STDIN_FILENO, octets + n, 1);
        if (lu <= 0)
            return lu == 0 ? 0 : -1;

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

// The editor's reading of one character, in place of libedit's own: it
// reads escape sequences whole and hands over only those of the table.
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
        if (lu != 1 || *caractere != L'\x1b')
            return lu;

        // Escape then anything but [ or O is a Meta key: both go through.
        wchar_t suivant;
        if ((lu = lire_un(editeur, &suivant)) != 1)
            return lu;
        if (suivant != L'[' && suivant != L'O') {
            a_rendre = suivant;
            return 1;
        }
        // CSI: parameters and intermediates up to a final byte; SS3: one byte.
        std::string sequence = {'\x1b', static_cast<char>(suivant)};
        do {
            if ((lu = lire_un(editeur, &suivant)) != 1)
                return lu;
            sequence += static_cast<char>(suivant);
        } while (sequence[1] == '[' && suivant >= 0x20 && suivant < 0x40);

        const bool connue = std::any_of(std::begin(touches), std::end(touches),
                                        [&](const auto &t) { return sequence == t.sequence; });
        if (connue) {
            a_rendre.assign(sequence.begin() + 1, sequence.end());
            return 1;
        }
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

} // namespace

std::optional<std::string> lire_ligne_editee(const char *invite)
{
    if (!editeur_possible())
        return std::nullopt;

    // libedit measures and moves over characters by the C library's idea of
    // the encoding, which it reads when it starts; the C++ streams keep the
    // classic locale throughout. Without a locale of the user's, the
    // terminal is taken to send UTF-8, as today's terminals do.
    const char *locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    // The user's modes are saved before libedit changes any of them.
    prendre_terminal();
    EditLine *editeur = el_init("morvatel", stdin, stdout, stderr);
    if (editeur == nullptr) {
        rendre_terminal();
        std::setlocale(LC_CTYPE, "C");
        return std::nullopt;
    }
    el_set(editeur, EL_EDITOR, "emacs");
    el_set(editeur, EL_GETCFN, lire_caractere);
    el_set(editeur, EL_PROMPT, invite_editeur);
    for (const auto &touche : touches)
        el_set(editeur, EL_BIND, touche.sequence, touche.commande, nullptr);
    el_set(editeur, EL_BIND, "^W", "ed-delete-prev-word", nullptr); // as terminals have it
    // The wide form keeps the names as given; the narrow one copies them for good.
    el_wset(editeur, EL_ADDFN, L"morvatel-eof", L"", fin_ou_effacement);
    el_set(editeur, EL_BIND, "^D", "morvatel-eof", nullptr);
    // Between two lines libedit hands the terminal back in its ordinary
    // modes; without echo there, a key typed under a blank line in that
    // moment is not echoed once by the terminal and again by the editor.
    el_set(editeur, EL_SETTY, "-x", "-echo", nullptr);

    std::string ligne;
    invite_affichee = invite;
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
    return ligne;
}
