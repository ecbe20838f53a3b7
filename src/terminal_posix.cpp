// terminal_posix.cpp: the bottom of the POSIX side: the terminal's modes,
// the signals that must not leave them changed, sleeping until input comes,
// and the wait for a key, which does what the Windows command processor's
// "pause" does: a message, then one key, without Enter and without echo,
// asleep until the key comes. It calls nothing of the program's above it.
//
// Assumptions:
// - The terminal's modes are changed in two places only, the editor and the
//   wait; both save the user's modes first (prendre_terminal) and put them
//   back however they end: normally, by a signal that ends the program, or
//   around a stop (Ctrl-Z), after which the program takes the terminal again
//   and shows the line or the message anew.
// - A signal ignored when the program started (nohup) stays ignored.

#include "terminal_posix.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <poll.h>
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

} // namespace

// A stop and a resize are held back outside attendre_entree(), so that the
// screen is shown again however late in the work on a key they come.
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

void rendre_entree_bloquante()
{
    const int etat = fcntl(STDIN_FILENO, F_GETFL);
    if (etat != -1 && (etat & O_NONBLOCK) != 0)
        fcntl(STDIN_FILENO, F_SETFL, etat & ~O_NONBLOCK);
}

// The two held-back signals are let in only during the wait itself.
Evenement attendre_entree(int millisecondes)
{
    timespec delai{millisecondes / 1000, millisecondes % 1000 * 1000000L};
    for (;;) {
        if (repris) {
            repris = 0;
            return Evenement::reprise;
        }
        if (redimensionne) {
            redimensionne = 0;
            return Evenement::redimensionnement;
        }
        pollfd entree{STDIN_FILENO, POLLIN, 0};
        const int pret = ppoll(&entree, 1, millisecondes < 0 ? nullptr : &delai, &masque_avant);
        if (pret == 0)
            return Evenement::delai;
        if (pret > 0 || errno != EINTR)
            return Evenement::entree;
    }
}

// What "pause" does on Windows: a message, one key, then a line end.
void attendre_touche()
{
    // The terminal is taken first, so that a Ctrl-Z typed as soon as the
    // message shows finds the program ready to show it again.
    rendre_entree_bloquante();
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

        for (Evenement e; (e = attendre_entree()) != Evenement::entree;)
            if (e == Evenement::reprise) // the shell has written over the message
                std::cout << message << std::flush;
    }
    // A terminal hands over a whole key at once; anything else gives one
    // byte or the end of input. A key, the end or an error: the wait is over.
    char touche[32];
    [[maybe_unused]] const ssize_t lu = read(STDIN_FILENO, touche, terminal ? sizeof touche : 1);

    if (terminal)
        rendre_terminal();
    std::cout << std::endl;
}
