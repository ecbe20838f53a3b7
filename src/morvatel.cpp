// morvatel: asks for a number and tells its square root, in French.
//
// One dialogue per start: a banner, a prompt, one number read from standard
// input, one sentence with the number and its root, then a wait for a key.
//
// Assumptions:
// - Numbers are read and written by the standard streams in the classic
//   locale, which the program never changes: a full stop is the decimal
//   point, and whatever follows the number on its line is ignored.
// - On Windows the wait is the command processor's own "pause". Elsewhere
//   attendre_touche() does the same job on a POSIX terminal: one key, no
//   Enter, no echo, and the terminal's modes restored however the wait ends.
//
// Exit status: 0 after a sentence, 1 when no usable number was read or when
// standard output could not be written.

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace
{

#ifdef _WIN32

void attendre_touche()
{
    // The outcome of "pause" tells nothing useful: the key was pressed or
    // input ended, and the program ends either way.
    static_cast<void>(std::system("pause"));
}

#else

termios mode_normal; // the terminal's modes as the user had them
termios mode_touche; // the same, one key at a time and without echo

void installer(int signal_vise, void (*traitement)(int))
{
    struct sigaction action = {};
    action.sa_handler = traitement;
    sigaction(signal_vise, &action, nullptr);
}

// Every signal that can end or suspend the wait comes here, so that the
// terminal is never left without echo. The signal's own action then runs
// as if the program had no handler; a stop comes back here on SIGCONT and
// the wait goes on.
void sur_signal(int signal_recu)
{
    const int erreur = errno;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_normal);

    installer(signal_recu, SIG_DFL);
    sigset_t masque;
    sigemptyset(&masque);
    sigaddset(&masque, signal_recu);
    sigprocmask(SIG_UNBLOCK, &masque, nullptr);
    raise(signal_recu);

    installer(signal_recu, sur_signal);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_touche);
    errno = erreur;
}

// What "pause" does on Windows: a message, one key, then a line end.
void attendre_touche()
{
    std::cout << "Appuyez sur une touche pour continuer..." << std::flush;

    const int signaux[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
    struct sigaction avant[std::size(signaux)];
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode_normal) == 0;
    if (terminal) {
        mode_touche = mode_normal;
        mode_touche.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        mode_touche.c_cc[VMIN] = 1;
        mode_touche.c_cc[VTIME] = 0;

        // A signal the program was started with ignored (nohup) stays ignored.
        for (size_t i = 0; i < std::size(signaux); ++i) {
            sigaction(signaux[i], nullptr, &avant[i]);
            if (avant[i].sa_handler != SIG_IGN)
                installer(signaux[i], sur_signal);
        }
        // TCSAFLUSH: a key pressed before the message was shown does not
        // count, and the rest of a key that sends several bytes (an arrow)
        // is dropped on the way out instead of reaching the shell.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_touche);
    }

    // A terminal hands over a whole key at once; anything else gives one
    // byte or the end of input.
    char touche[32];
    const size_t taille = terminal ? sizeof touche : 1;
    while (read(STDIN_FILENO, touche, taille) < 0 && errno == EINTR) {
    }

    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_normal);
        for (size_t i = 0; i < std::size(signaux); ++i)
            sigaction(signaux[i], &avant[i], nullptr);
    }
    std::cout << std::endl;
}

#endif

} // namespace

int main()
{
    // A write that fails (disk full, output closed) ends the dialogue at once:
    // there is no point asking for a number nobody will see answered.
    std::cout.exceptions(std::ios::badbit);
    try {
        std::cout << "\t\t\t\t********** Morvatel ********** " << std::endl << std::endl;
        std::cout << "Calcul de la morvatel de : ";

        float nombre = 0.0f;
        const bool lu = static_cast<bool>(std::cin >> nombre);
        const double racine = std::sqrt(static_cast<double>(nombre));

        std::cout << std::endl;
        if (lu) {
            std::cout << "La morvatel de " << nombre << " est " << racine << "." << std::endl;
        } else if (std::fabs(nombre) == std::numeric_limits<float>::max()) {
            // The stream stores the largest float when the value is out of range.
            std::cerr << "Erreur : nombre trop grand en valeur absolue." << std::endl;
        } else {
            std::cerr << "Erreur : aucun nombre saisi." << std::endl;
        }

        attendre_touche();
        return lu ? 0 : 1;
    } catch (const std::ios_base::failure &) {
        std::cerr.tie(nullptr); // flushing the broken output again would throw
        std::cerr << "Erreur : sortie standard inutilisable." << std::endl;
        return 1;
    }
}
