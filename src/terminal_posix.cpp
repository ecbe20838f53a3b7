// terminal_posix.cpp: the bottom of the POSIX side: the terminal's modes,
// the signals that must not leave them changed, sleeping until input comes,
// the keys typed (decoded by touches.cpp), and the wait for a key, which
// does what the Windows command processor's "pause" does: a message, then
// one key, without Enter and without echo, asleep until the key comes. It
// calls nothing of the program's above it.
//
// Assumptions:
// - The terminal's modes are changed in two places only, the editor and the
//   wait; both save the user's modes first (prendre_terminal) and put them
//   back however they end: normally, by a signal that ends the program, or
//   around a stop (Ctrl-Z), after which the program takes the terminal again
//   and shows the line or the message anew.
// - A signal ignored when the program started (nohup) stays ignored.
// - A terminal answers a cursor position report in its own time: behind a
//   far link, seconds later. Until the answer has come, it is still awaited,
//   so that it reaches neither the number, nor the wait, nor the shell.

#include "terminal_posix.h"
#include "codage.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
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

Decodeur decodeur; // the keys in what the terminal sends
// At the wait, bytes are read one at a time, so that what is typed after
// the key stays for whoever reads next (the shell), as "pause" leaves it.
bool octet_par_octet = false;

long maintenant()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Answers to the cursor's question still on their way, as the decoder last
// counted them, and when the question was last asked (the monotonic clock's
// seconds and milliseconds), for the signal handler too, which may use
// neither the decoder nor a long.
volatile sig_atomic_t reponses_en_route = 0;
volatile sig_atomic_t demande_s = 0, demande_ms = 0;

long derniere_demande()
{
    return static_cast<long>(demande_s) * 1000 + demande_ms;
}

// Only the terminal's foreground may change its modes. From the background
// tcsetattr() stops the program (SIGTTOU) before a signal can end it, and the
// shell that holds the terminal has set its own modes.
bool au_premier_plan()
{
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Before the program ends or stops, the answers still on their way are read
// and dropped, for at most as long as a terminal takes to answer, so that a
// late one reaches neither the shell nor whatever reads next. What else
// comes meanwhile is dropped too, as TCSAFLUSH then drops it.
void attendre_les_reponses()
{
    int etat = 0; // 0: between answers, 1: after ESC, 2: inside ESC [
    while (reponses_en_route > 0) {
        const long reste = derniere_demande() + attente_reponse_ms - maintenant();
        pollfd entree{STDIN_FILENO, POLLIN, 0};
        if (reste <= 0 || poll(&entree, 1, static_cast<int>(reste)) <= 0)
            return;
        unsigned char octets[256];
        const ssize_t lu = read(STDIN_FILENO, octets, sizeof octets);
        if (lu <= 0)
            return;
        for (ssize_t i = 0; i < lu; ++i) {
            const unsigned char c = octets[i];
            if (etat == 2 && c == 'R')
                --reponses_en_route;
            if (c == 0x1b)
                etat = 1;
            else if (etat == 1 && c == '[')
                etat = 2;
            else if (!(etat == 2 && ((c >= '0' && c <= '9') || c == ';' || c == '?')))
                etat = 0;
        }
    }
}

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
    const bool devant = au_premier_plan();
    const bool garde = devant && tcgetattr(STDIN_FILENO, &mode_programme) == 0;
    if (devant) {
        attendre_les_reponses();
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_normal);
    }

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
    // The user's encoding, where its locale is installed; UTF-8 otherwise.
    std::setlocale(LC_CTYPE, "");
    choisir_codage();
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

namespace
{

// The user's modes without the local modes `locaux` and the input modes
// `entree`: each key as it is typed, one at least at a time.
termios mode_brut(tcflag_t locaux, tcflag_t entree)
{
    termios mode = mode_normal;
    mode.c_lflag &= ~locaux;
    mode.c_iflag &= ~entree;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

} // namespace

void prendre_ligne()
{
    const termios mode = mode_brut(ICANON | ECHO | IEXTEN, IXON | ICRNL | INLCR | IGNCR);
    // Before the prompt shows, so that a key typed as soon as it does never
    // meets the terminal's own echo; what was typed ahead stays.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &mode);
}

void rendre_terminal()
{
    // What was typed and not read yet stays: after the wait, it is the
    // shell's; after the line, the wait drops it before its message.
    tcsetattr(STDIN_FILENO, TCSANOW, &mode_normal);
    for (size_t i = 0; i < std::size(signaux); ++i)
        sigaction(signaux[i], &avant[i], nullptr);
    sigprocmask(SIG_SETMASK, &masque_avant, nullptr);
    std::setlocale(LC_CTYPE, "C");
    choisir_codage();
}

int largeur_terminal()
{
    winsize taille{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &taille) == 0 && taille.ws_col > 0 ? taille.ws_col : 80;
}

int hauteur_terminal()
{
    winsize taille{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &taille) == 0 && taille.ws_row > 0 ? taille.ws_row : 24;
}

void rendre_entree_bloquante()
{
    const int etat = fcntl(STDIN_FILENO, F_GETFL);
    if (etat != -1 && (etat & O_NONBLOCK) != 0)
        fcntl(STDIN_FILENO, F_SETFL, etat & ~O_NONBLOCK);
}

namespace
{

// Sleeps as attendre_entree() does; with `admis` false, a stop or a resize
// stays held back for later.
Evenement attendre(int millisecondes, bool admis)
{
    timespec delai{millisecondes / 1000, millisecondes % 1000 * 1000000L};
    for (;;) {
        if (admis && repris) {
            repris = 0;
            return Evenement::reprise;
        }
        if (admis && redimensionne) {
            redimensionne = 0;
            return Evenement::redimensionnement;
        }
        pollfd entree{STDIN_FILENO, POLLIN, 0};
        const int pret = ppoll(&entree, 1, millisecondes < 0 ? nullptr : &delai,
                               admis ? &masque_avant : nullptr);
        if (pret == 0)
            return Evenement::delai;
        if (pret > 0 || errno != EINTR)
            return Evenement::entree;
    }
}

// The keys read ahead and not used yet, dropped, with the answers among
// them.
void oublier_ce_qui_est_lu()
{
    while (decodeur.touche(maintenant() + Decodeur::apres_octet)) {
    }
}

} // namespace

// The two held-back signals are let in only during the wait itself.
Evenement attendre_entree(int millisecondes)
{
    return attendre(millisecondes, true);
}

Evenement lire_touche(Touche &touche, int millisecondes)
{
    const long fin = maintenant() + millisecondes;
    for (;;) {
        const long present = maintenant();
        if (std::optional<Touche> t = decodeur.touche(present)) {
            touche = *t;
            reponses_en_route = decodeur.rapports_attendus();
            return Evenement::entree;
        }
        // Inside a key, until its rest has come or its time has passed.
        const std::optional<long> echeance = decodeur.echeance();
        const long jusqua = echeance ? *echeance : fin;
        const int attente =
            !echeance && millisecondes < 0 ? -1 : static_cast<int>(std::max(0L, jusqua - present));
        const Evenement e = attendre(attente, !echeance);
        if (e == Evenement::delai && !echeance)
            return e;
        if (e == Evenement::reprise || e == Evenement::redimensionnement)
            return e;
        if (e != Evenement::entree)
            continue;
        unsigned char octets[4096];
        const ssize_t lu = read(STDIN_FILENO, octets, octet_par_octet ? 1 : sizeof octets);
        if (lu < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (lu <= 0) { // what came of a key before the end is the key
            if (std::optional<Touche> t = decodeur.touche(present + Decodeur::apres_octet)) {
                touche = *t;
                return Evenement::entree;
            }
            return Evenement::fin;
        }
        // Bytes that were there before the rest of a key was given up are
        // part of it, however late a loaded machine let the program read
        // them.
        const long arrivee = echeance ? std::min(maintenant(), *echeance) : maintenant();
        for (ssize_t i = 0; i < lu; ++i)
            decodeur.recevoir(octets[i], arrivee);
    }
}

void demander_position()
{
    std::fputs("\x1b[6n", stdout);
    std::fflush(stdout);
    decodeur.rapport_demande();
    const long present = maintenant();
    demande_s = static_cast<sig_atomic_t>(present / 1000);
    demande_ms = static_cast<sig_atomic_t>(present % 1000);
    reponses_en_route = decodeur.rapports_attendus();
}

bool terminal_muet()
{
    return decodeur.muet();
}

void ecrire_texte(const char *texte)
{
    std::cout << texte << std::flush;
}

// What "pause" does on Windows: a message, one key, then a line end.
void attendre_touche()
{
    // The terminal is taken first, so that a Ctrl-Z typed as soon as the
    // message shows finds the program ready to show it again.
    rendre_entree_bloquante();
    const bool terminal = prendre_terminal();
    const char message[] = "Appuyez sur une touche pour continuer...";
    if (!terminal) {
        // One byte or the end of input: the wait is over either way.
        std::cout << message << std::flush;
        char octet;
        [[maybe_unused]] const ssize_t lu = read(STDIN_FILENO, &octet, 1);
        std::cout << std::endl;
        return;
    }

    // Ctrl-S and Ctrl-Q are keys here, not the terminal's flow control.
    const termios mode_touche = mode_brut(ICANON | ECHO, IXON);
    // TCSAFLUSH before the message: a key pressed before it showed does not
    // count, and one pressed once it shows always does, however late a
    // loaded machine lets the program go on after writing it.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_touche);
    oublier_ce_qui_est_lu();
    std::cout << message << std::flush;

    octet_par_octet = true;
    for (;;) {
        Touche touche;
        const Evenement e = lire_touche(touche);
        if (e == Evenement::reprise) // the shell has written over the message
            std::cout << message << std::flush;
        else if (e == Evenement::fin || (e == Evenement::entree && touche.genre != Genre::rapport))
            break;
    }
    // An answer still on its way is waited for a while, so that it does not
    // land in the shell.
    for (Touche touche; decodeur.rapports_attendus() > 0;) {
        const long reste = derniere_demande() + 5000 - maintenant();
        if (reste <= 0 || lire_touche(touche, static_cast<int>(reste)) == Evenement::fin)
            break;
    }
    octet_par_octet = false;
    rendre_terminal();
    std::cout << std::endl;
}
