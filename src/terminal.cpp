// terminal.cpp: how the program reads its number and waits for a key.
//
// On Windows both belong to the console: it edits the line being typed
// (arrows, Home, End, Delete) before the program sees it, and the command
// processor's "pause" waits for the key.
//
// On a POSIX terminal the program does both itself:
// - The number's line is read with libedit, so that the same keys edit it
//   instead of sending escape codes into the number. The editor is used only
//   when standard input and output are both terminals and TERM names one that
//   can move the cursor; everything else (pipes, files, TERM=dumb) is read by
//   the standard stream, byte for byte as the user sent it.
// - The wait takes one key, without Enter and without echo; it sleeps until
//   the key comes.
//
// Assumptions:
// - The terminal's modes are changed in two places only, the editor and the
//   wait; both save the user's modes first and put them back however they
//   end: normally, by a signal that ends the program, or around a stop
//   (Ctrl-Z), after which the program takes the terminal again and shows the
//   line or the message anew.
// - A signal ignored when the program started (nohup) stays ignored.
// - Keys arrive as UTF-8 when the user's locale says nothing else.

#include "terminal.h"

#include <iostream>
#include <sstream>

#ifdef _WIN32

#include <cstdlib>

bool lire_nombre(const char *invite, float &nombre)
{
    std::cout << invite;
    return static_cast<bool>(std::cin >> nombre);
}

void attendre_touche()
{
    // The outcome of "pause" tells nothing useful: the key was pressed or
    // input ended, and the program ends either way.
    static_cast<void>(std::system("pause"));
}

#else

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <histedit.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{

termios mode_normal; // the terminal's modes as the user had them

volatile sig_atomic_t repris = 0;        // back from a stop: show the screen again
volatile sig_atomic_t redimensionne = 0; // the terminal's size has changed

const int signaux[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
struct sigaction avant[std::size(signaux)];
sigset_t masque_avant; // the signal mask as it was, in force only while waiting

void installer(int signal_vise, void (*traitement)(int))
{
    struct sigaction action = {};
    action.sa_handler = traitement;
    sigaction(signal_vise, &action, nullptr);
}

// Every signal that can end or suspend the program comes here, so that the
// terminal is never left in the program's modes. The signal's own action
// then runs as if the program had no handler; a stop comes back here on
// SIGCONT, and the program's modes are set again.
void sur_signal(int signal_recu)
{
    const int erreur = errno;
    termios mode_programme;
    const bool garde = tcgetattr(STDIN_FILENO, &mode_programme) == 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_normal);

    installer(signal_recu, SIG_DFL);
    sigset_t masque;
    sigemptyset(&masque);
    sigaddset(&masque, signal_recu);
    sigprocmask(SIG_UNBLOCK, &masque, nullptr);
    raise(signal_recu);

    installer(signal_recu, sur_signal);
    if (garde)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_programme);
    repris = 1;
    errno = erreur;
}

void sur_redimensionnement(int)
{
    redimensionne = 1;
}

// Saves the user's modes and takes the signals; false when standard input
// is not a terminal. A stop and a resize are held back outside
// attendre_entree(), so that the screen is shown again however late in the
// work on a key they come.
bool prendre_terminal()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode_normal) != 0)
        return false;
    repris = 0;
    redimensionne = 0;
    sigset_t retenus;
    sigemptyset(&retenus);
    sigaddset(&retenus, SIGTSTP);
    sigaddset(&retenus, SIGWINCH);
    sigprocmask(SIG_BLOCK, &retenus, &masque_avant);
    for (size_t i = 0; i < std::size(signaux); ++i) {
        sigaction(signaux[i], nullptr, &avant[i]);
        if (avant[i].sa_handler != SIG_IGN)
            installer(signaux[i], signaux[i] == SIGWINCH ? sur_redimensionnement : sur_signal);
    }
    return true;
}

void rendre_terminal()
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_normal);
    for (size_t i = 0; i < std::size(signaux); ++i)
        sigaction(signaux[i], &avant[i], nullptr);
    sigprocmask(SIG_SETMASK, &masque_avant, nullptr);
}

// Waits until standard input has something to read: true, or false once
// the program is back from a stop or the terminal has changed its size. The
// two signals are let in only during the wait itself.
bool attendre_entree()
{
    if (repris || redimensionne)
        return false;
    pollfd entree{STDIN_FILENO, POLLIN, 0};
    return ppoll(&entree, 1, nullptr, &masque_avant) > 0 || errno != EINTR;
}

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

// One character from the terminal, decoded by the C library's locale; a
// stop or a resize is dealt with here, outside any signal handler.
int lire_un(EditLine *editeur, wchar_t *caractere)
{
    char octets[MB_LEN_MAX];
    size_t n = 0;
    for (;;) {
        if (!attendre_entree()) {
            if (redimensionne) {
                redimensionne = 0;
                el_resize(editeur);
            }
            if (repris) {
                repris = 0;
                el_set(editeur, EL_REFRESH);
            }
            continue;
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

// The first line that is not blank, read with libedit; empty at the end of
// input (Ctrl-D on an empty line), nothing when no editor can be set up.
std::optional<std::string> lire_ligne_editee(const char *invite)
{
    // libedit measures and moves over characters by the C library's idea of
    // the encoding, which it reads when it starts; the C++ streams keep the
    // classic locale throughout. Without a locale of the user's, the
    // terminal is taken to send UTF-8, as today's terminals do.
    const char *locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    EditLine *editeur = el_init("morvatel", stdin, stdout, stderr);
    if (editeur == nullptr) {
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

    prendre_terminal();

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

} // namespace

bool lire_nombre(const char *invite, float &nombre)
{
    const std::optional<std::string> editee =
        editeur_possible() ? lire_ligne_editee(invite) : std::nullopt;
    if (!editee) {
        std::cout << invite;
        return static_cast<bool>(std::cin >> nombre);
    }
    std::istringstream ligne(*editee);
    ligne.imbue(std::locale::classic());
    return static_cast<bool>(ligne >> nombre);
}

// What "pause" does on Windows: a message, one key, then a line end.
void attendre_touche()
{
    // The terminal is taken first, so that a Ctrl-Z typed as soon as the
    // message shows finds the program ready to show it again.
    const bool terminal = prendre_terminal();
    const char message[] = "Appuyez sur une touche pour continuer...";
    std::cout << message << std::flush;
    if (terminal) {
        termios mode_touche = mode_normal;
        mode_touche.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        mode_touche.c_cc[VMIN] = 1;
        mode_touche.c_cc[VTIME] = 0;
        // TCSAFLUSH: a key pressed before the message was shown does not
        // count, and the rest of a key that sends several bytes (an arrow)
        // is dropped on the way out instead of reaching the shell.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_touche);

        while (!attendre_entree()) {
            if (repris) {
                // Back from Ctrl-Z: the shell has written over the message.
                repris = 0;
                std::cout << message << std::flush;
            }
            redimensionne = 0;
        }
    }
    // A terminal hands over a whole key at once; anything else gives one
    // byte or the end of input. A key, the end or an error: the wait is over.
    char touche[32];
    [[maybe_unused]] const ssize_t lu = read(STDIN_FILENO, touche, terminal ? sizeof touche : 1);

    if (terminal)
        rendre_terminal();
    std::cout << std::endl;
}

#endif
