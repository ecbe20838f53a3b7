// terminal_posix.cpp: one session at a POSIX terminal; see
// terminal_posix.h. It calls nothing of the program's above it.
//
// Assumptions:
// - The terminal's modes are changed in two places only, the editor and the
//   wait; both save the user's modes first (prendre) and put them back
//   however they end: normally, by a signal that ends the program, by a
//   write that fails, or around a stop (Ctrl-Z), after which the program
//   takes the terminal again and shows the line or the message anew.
// - Only the terminal's foreground may change its modes, where the terminal
//   is the program's controlling one: from the background, tcsetattr()
//   would stop the program, or, with SIGTTOU blocked, change the modes of
//   the shell that holds the terminal. A terminal that controls no session
//   of the program's (setsid, su) knows no foreground, and takes any modes.
// - A signal ignored when the program started (nohup) stays ignored.

#include "terminal_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// Those that end the program first, then the stop and the resize.
constexpr int signaux[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
constexpr size_t rang_arret = 4, rang_taille = 5;
static_assert(signaux[rang_arret] == SIGTSTP && signaux[rang_taille] == SIGWINCH);
static_assert(std::size(signaux) == Session::signaux_pris);

// What the handler records, for the session to act on after its sleep.
volatile sig_atomic_t recus[std::size(signaux)];

void noter(int signal_recu)
{
    for (size_t i = 0; i < std::size(signaux); ++i)
        if (signaux[i] == signal_recu)
            recus[i] = 1;
}

void installer(int signal_vise, void (*traitement)(int))
{
    struct sigaction action = {};
    action.sa_handler = traitement;
    sigaction(signal_vise, &action, nullptr);
}

// Whether the terminal takes the program's modes now: in the foreground, or
// where it controls no session of the program's.
bool reglable()
{
    const pid_t devant = tcgetpgrp(STDIN_FILENO);
    return devant == getpgrp() || (devant == -1 && errno == ENOTTY);
}

// The signal's action now, as if it came from outside: a stop stops the
// program here until SIGCONT.
void signaler(int signal_vise)
{
    kill(getpid(), signal_vise);
}

// The user's modes without the local modes `locaux` and the input modes
// `entree`: each key as it is typed, one at least at a time.
termios brut(const termios &normal, tcflag_t locaux, tcflag_t entree)
{
    termios mode = normal;
    mode.c_lflag &= ~locaux;
    mode.c_iflag &= ~entree;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

} // namespace

long long Session::maintenant()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

Session::Session() : decodeur_(codage_, question_)
{
    question_.garde_ses_rangees = sous_xterm();
}

Session::~Session()
{
    rendre();
}

bool Session::prendre()
{
    if (tenu_)
        return true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &normal_) != 0)
        return false;
    codage_.choisir("");
    // SIGCONT too, with no handler: held back outside the sleeps, it stays
    // there for a stop to find (arreter); let in, it does nothing.
    sigset_t tous;
    sigemptyset(&tous);
    sigaddset(&tous, SIGCONT);
    for (size_t i = 0; i < std::size(signaux); ++i) {
        recus[i] = 0;
        sigaddset(&tous, signaux[i]);
    }
    sigprocmask(SIG_BLOCK, &tous, &masque_avant_);
    sans_arret_ = masque_avant_;
    sigaddset(&sans_arret_, SIGTSTP);
    sigaddset(&sans_arret_, SIGWINCH);
    for (size_t i = 0; i < std::size(signaux); ++i) {
        sigaction(signaux[i], nullptr, &avant_[i]);
        if (avant_[i].sa_handler != SIG_IGN)
            installer(signaux[i], noter);
    }
    tenu_ = true;
    return true;
}

void Session::regler(const termios &mode, int quand)
{
    programme_ = mode;
    modes_a_nous_ = tcsetattr(STDIN_FILENO, quand, &programme_) == 0;
}

void Session::prendre_ligne()
{
    // Before the prompt shows, so that a key typed as soon as it does never
    // meets the terminal's own echo; what was typed ahead stays.
    regler(brut(normal_, ICANON | ECHO | IEXTEN, IXON | ICRNL | INLCR | IGNCR), TCSADRAIN);
}

void Session::prendre_touche()
{
    // Ctrl-S and Ctrl-Q are keys here, not the terminal's flow control.
    // TCSAFLUSH before the message: a key pressed before it showed does not
    // count, and one pressed once it shows always does, however late a
    // loaded machine lets the program go on after writing it.
    regler(brut(normal_, ICANON | ECHO, IXON), TCSAFLUSH);
    while (decodeur_.touche(maintenant() + Decodeur::apres_octet)) {
    }
}

void Session::rendre()
{
    if (!tenu_)
        return;
    // What was typed and not read yet stays: after the wait, it is the
    // shell's; after the line, the wait drops it before its message.
    if (modes_a_nous_)
        tcsetattr(STDIN_FILENO, TCSANOW, &normal_);
    modes_a_nous_ = false;
    for (size_t i = 0; i < std::size(signaux); ++i)
        sigaction(signaux[i], &avant_[i], nullptr);
    // A signal that came since the last sleep takes its own action now.
    sigprocmask(SIG_SETMASK, &masque_avant_, nullptr);
    tenu_ = false;
}

void Session::laisser_venir_les_reponses(long long delai)
{
    while (const std::optional<long long> jusqua = question_.jusqua(delai)) {
        const long long reste = *jusqua - maintenant();
        pollfd entree{STDIN_FILENO, POLLIN, 0};
        if (reste <= 0 || poll(&entree, 1, static_cast<int>(reste)) <= 0)
            return;
        unsigned char octets[256];
        const ssize_t lu = read(STDIN_FILENO, octets, octet_par_octet_ ? 1 : sizeof octets);
        if (lu < 0 && errno == EINTR)
            continue;
        if (lu <= 0)
            return;
        const long long arrivee = maintenant();
        for (ssize_t i = 0; i < lu; ++i)
            decodeur_.recevoir(octets[i], arrivee);
        while (decodeur_.touche(arrivee)) {
        }
    }
}

// Before the program ends or stops: the answers on their way read, and the
// user's modes back where the terminal allows it; true when it did.
bool Session::laisser_le_terminal()
{
    const bool regle = modes_a_nous_ && reglable();
    if (regle) {
        laisser_venir_les_reponses(attente::reponse);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &normal_);
    }
    modes_a_nous_ = false;
    return regle;
}

namespace
{

// The signal's own action, as if the program had no handler for it: a stop
// returns once the program is continued, with the signal held back again.
void action_propre(int signal_vise)
{
    installer(signal_vise, SIG_DFL);
    sigset_t seul;
    sigemptyset(&seul);
    sigaddset(&seul, signal_vise);
    sigprocmask(SIG_UNBLOCK, &seul, nullptr);
    signaler(signal_vise);
    sigprocmask(SIG_BLOCK, &seul, nullptr);
    installer(signal_vise, noter);
}

} // namespace

// A signal that ends the program, after the terminal is left as it was.
void Session::finir(int signal_recu)
{
    laisser_le_terminal();
    action_propre(signal_recu);
    _exit(128 + signal_recu); // not reached: the signal's action ends the program
}

// Ctrl-Z: the user's modes back, the stop, and the program's modes again
// once it is back in the foreground; true when the screen is to be shown
// again.
bool Session::arreter()
{
    const bool regle = laisser_le_terminal();
    // The SIGCONT that ends the stop; none where the stop does nothing (a
    // group that no shell controls: the terminal's first program, tmux's,
    // ssh's), and nothing was written over the screen.
    const timespec aussitot{};
    sigset_t suite;
    sigemptyset(&suite);
    sigaddset(&suite, SIGCONT);
    while (sigtimedwait(&suite, nullptr, &aussitot) == SIGCONT) { // one from before
    }
    action_propre(SIGTSTP); // stopped here until SIGCONT
    const bool arrete = sigtimedwait(&suite, nullptr, &aussitot) == SIGCONT;

    // Continued in the background (bg, or a shell's kill, which continues
    // the job it signals), the terminal is the shell's until the program is
    // brought back (revenir), or a signal ends it.
    if (regle && reglable())
        regler(programme_, TCSAFLUSH);
    else
        en_arriere_plan_ = regle;
    return arrete && !en_arriere_plan_;
}

// In the background, the terminal is the shell's: the program stops, as a
// read of it would stop it (SIGTTIN), until it is brought back (fg); then
// it takes the terminal again, keeping what was typed, and shows its screen.
bool Session::revenir()
{
    // Killed (a shell's kill continues the job it signals): no stop again.
    relever(Admis::ni_arret_ni_taille);
    finir_si_demande();
    if (!reglable())
        signaler(SIGTTIN);
    if (!reglable())
        return false; // SIGTTIN ignored: a read will fail
    regler(programme_, TCSANOW);
    en_arriere_plan_ = false;
    a_remontrer_ = true;
    return true;
}

void Session::finir_si_demande()
{
    for (size_t i = 0; i < rang_arret; ++i)
        if (recus[i])
            finir(signaux[i]);
}

bool Session::agir(Admis admis, Evenement &evenement)
{
    finir_si_demande();
    if (admis != Admis::tout)
        return false;
    if (recus[rang_arret]) {
        recus[rang_arret] = 0;
        a_remontrer_ = arreter();
    }
    if (a_remontrer_) {
        a_remontrer_ = false;
        evenement = Evenement::reprise;
        return true;
    }
    if (recus[rang_taille]) {
        recus[rang_taille] = 0;
        evenement = Evenement::redimensionnement;
        return true;
    }
    return false;
}

Evenement Session::attendre(int millisecondes, Admis admis)
{
    timespec delai{millisecondes / 1000, millisecondes % 1000 * 1000000L};
    for (;;) {
        Evenement e = Evenement::entree;
        if (agir(admis, e))
            return e;
        if (en_arriere_plan_ && revenir())
            continue;
        pollfd entree{STDIN_FILENO, POLLIN, 0};
        const int pret = ppoll(&entree, 1, millisecondes < 0 ? nullptr : &delai,
                               admis == Admis::tout ? &masque_avant_ : &sans_arret_);
        if (pret == 0)
            return Evenement::delai;
        if (pret > 0) {
            // A signal that came as input did stays pending past the sleep:
            // it came during it all the same, and is acted on first.
            relever(admis);
            return agir(admis, e) ? e : Evenement::entree;
        }
        if (errno != EINTR)
            return Evenement::entree;
    }
}

void Session::relever(Admis admis)
{
    sigset_t cherches;
    sigemptyset(&cherches);
    for (size_t i = 0; i < std::size(signaux); ++i)
        if ((i < rang_arret || admis == Admis::tout) && avant_[i].sa_handler != SIG_IGN)
            sigaddset(&cherches, signaux[i]);
    const timespec aussitot{};
    for (int s; (s = sigtimedwait(&cherches, nullptr, &aussitot)) > 0;)
        noter(s);
}

Evenement Session::attendre_entree(int millisecondes)
{
    return attendre(millisecondes, Admis::tout);
}

Evenement Session::lire_touche(Touche &touche, int millisecondes)
{
    const long long fin = maintenant() + millisecondes;
    for (;;) {
        const long long present = maintenant();
        if (std::optional<Touche> t = decodeur_.touche(present)) {
            touche = *t;
            return Evenement::entree;
        }
        // Inside a key, until its rest has come or its time has passed; a
        // stop or a resize waits until the key is whole.
        const std::optional<long long> echeance = decodeur_.echeance();
        const long long jusqua = echeance ? *echeance : fin;
        const int attente =
            !echeance && millisecondes < 0 ? -1 : static_cast<int>(std::max(0LL, jusqua - present));
        const Evenement e = attendre(attente, echeance ? Admis::ni_arret_ni_taille : Admis::tout);
        if (e == Evenement::delai && !echeance)
            return e;
        if (e == Evenement::reprise || e == Evenement::redimensionnement)
            return e;
        if (e != Evenement::entree)
            continue;
        unsigned char octets[4096];
        const ssize_t lu = read(STDIN_FILENO, octets, octet_par_octet_ ? 1 : sizeof octets);
        if (lu < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (lu <= 0) { // what came of a key before the end is the key
            if (std::optional<Touche> t = decodeur_.touche(present + Decodeur::apres_octet)) {
                touche = *t;
                return Evenement::entree;
            }
            return Evenement::fin;
        }
        // Bytes that were there before the rest of a key was given up are
        // part of it, however late a loaded machine let the program read
        // them.
        const long long arrivee = echeance ? std::min(maintenant(), *echeance) : maintenant();
        for (ssize_t i = 0; i < lu; ++i)
            decodeur_.recevoir(octets[i], arrivee);
    }
}

void Session::demander_position()
{
    envoyer("\x1b[6n");
    question_.posee(maintenant());
}

void Session::envoyer(const std::string &octets)
{
    if (octets.empty())
        return;
    std::cout.write(octets.data(), static_cast<std::streamsize>(octets.size()));
    std::cout.flush();
    if (std::cout.bad())
        throw std::ios_base::failure("the terminal cannot be written");
}

namespace
{

// What the terminal says of its size, one of its fields; where it says
// nothing (0: a pseudo-terminal that Python's pty.spawn or a container
// runtime left so), the environment's `variable`, as readline takes it;
// `sinon` where neither says.
int dimension(unsigned short winsize::*champ, const char *variable, int sinon)
{
    winsize taille{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &taille) == 0 && taille.*champ > 0)
        return taille.*champ;
    const char *valeur = std::getenv(variable);
    if (valeur == nullptr)
        return sinon;
    char *fin = nullptr;
    const long n = std::strtol(valeur, &fin, 10);
    return fin != valeur && *fin == '\0' && n > 0 && n <= 32767 ? static_cast<int>(n) : sinon;
}

} // namespace

int Session::colonnes() const
{
    return dimension(&winsize::ws_col, "COLUMNS", 80);
}

int Session::rangees() const
{
    return dimension(&winsize::ws_row, "LINES", 24);
}

void rendre_entree_bloquante()
{
    const int etat = fcntl(STDIN_FILENO, F_GETFL);
    if (etat != -1 && (etat & O_NONBLOCK) != 0)
        fcntl(STDIN_FILENO, F_SETFL, etat & ~O_NONBLOCK);
}
