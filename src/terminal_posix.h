// terminal_posix.h: one session at a POSIX terminal (terminal_posix.cpp):
// its modes, the signals that must not leave them changed, sleeping until
// input comes, the keys typed, the cursor's question and its answers, the
// encoding and the size. The editor and the wait above it hold one Session
// and reach the terminal through it alone.
//
// Signals: while the session holds the terminal, the signals that can end,
// stop or resize the program are blocked, and let in only while it sleeps
// (ppoll). Their handlers only record them; the session acts once the
// sleep is over: it reads the answers on their way, puts back the user's
// modes where the terminal lets it (in the foreground, or where it is no
// controlling terminal at all), then takes the signal's own action.
#pragma once

#include "codage.h"
#include "question.h"
#include "touches.h"

#include <csignal>
#include <string>
#include <termios.h>

enum class Evenement {
    entree,            // something to read (attendre_entree), a key (lire_touche)
    reprise,           // back from a stop: show the screen again
    redimensionnement, // the terminal's size has changed
    delai,             // the time given has passed first
    fin                // the end of input, or an error
};

class Session
{
  public:
    static constexpr size_t signaux_pris = 6;

    Session();
    ~Session(); // gives the terminal back, if it is held
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Saves the user's modes and takes the signals; false when standard
    // input is not a terminal. Keys are decoded as UTF-8, as today's
    // terminals send, unless the user's locale is installed and names
    // another encoding.
    bool prendre();
    // The line editor's modes: keys as they are typed, unechoed, Ctrl-S and
    // Ctrl-Q among them; the keys that send signals still send them.
    void prendre_ligne();
    // The wait's modes, the same but for the line's own controls; what was
    // typed before them is dropped, answers among it.
    void prendre_touche();
    // Puts back the user's modes and the signals; what was typed and not
    // read yet stays, for whoever reads next.
    void rendre();

    // Sleeps until standard input can be read, the program is back from a
    // stop or the terminal has changed its size, or for `millisecondes` at
    // most when it is not negative.
    Evenement attendre_entree(int millisecondes = -1);
    // One key typed (Evenement::entree), asleep until the whole of it has
    // come; or, between two keys, never inside one, a stop or a resize; or
    // the time given passed first; or the end of input.
    Evenement lire_touche(Touche &touche, int millisecondes = -1);
    // From now on, bytes are read one at a time, so that what is typed after
    // a key stays for whoever reads next.
    void lire_octet_par_octet()
    {
        octet_par_octet_ = true;
    }
    // Reads and drops what comes until the answers on their way have come,
    // or until `delai` ms after the question.
    void laisser_venir_les_reponses(long long delai);

    // Asks the terminal where its cursor is; the answer comes through
    // lire_touche() as a key of the genre rapport, whenever it comes.
    void demander_position();
    Question &question()
    {
        return question_;
    }
    // The monotonic clock, in milliseconds: the moments the key reader and
    // the question are given.
    static long long maintenant();

    // Writes `octets` at once; a write that fails throws
    // std::ios_base::failure, after which the session gives the terminal
    // back as it is destroyed.
    void envoyer(const std::string &octets);

    const Codage &codage() const
    {
        return codage_;
    }
    // The terminal's width and height now, 80 and 24 when it does not say.
    int colonnes() const;
    int rangees() const;

  private:
    enum class Admis { tout, ni_arret_ni_taille };
    Evenement attendre(int millisecondes, Admis admis);
    // Records the signals let in by `admis` that are pending.
    void relever(Admis admis);
    // Acts on the signals recorded: false when none asks for an event to
    // report, else true with it in `evenement`.
    bool agir(Admis admis, Evenement &evenement);
    bool laisser_le_terminal();
    [[noreturn]] void finir(int signal_recu);
    void finir_si_demande();
    bool arreter();
    bool revenir();
    // The program's modes `mode`, set `quand` tcsetattr() says.
    void regler(const termios &mode, int quand);

    Codage codage_;
    Question question_;
    Decodeur decodeur_;
    bool tenu_ = false;
    bool modes_a_nous_ = false; // the terminal is in `programme_`, not the user's
    bool octet_par_octet_ = false;
    bool en_arriere_plan_ = false; // continued in the background after a stop
    bool a_remontrer_ = false;     // back in the foreground: show the screen again
    termios normal_{};             // the user's modes
    termios programme_{};          // the line's or the wait's
    struct sigaction avant_[signaux_pris] = {};
    sigset_t masque_avant_{}; // the signal mask as it was, in force while asleep
    sigset_t sans_arret_{};   // the same with a stop and a resize held back
};

// Standard input as a program expects it: blocking. Another program that
// had it before may have left it non-blocking (O_NONBLOCK), and a read would
// then end at once with nothing; shells mend it for the same reason.
void rendre_entree_bloquante();
