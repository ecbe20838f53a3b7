// question.h: the terminal asked where its cursor is, and what its answer
// tells after a resize (question.cpp). It knows no terminal and no clock:
// the moments and the answer are given, the rows to go up come out.
//
// Assumptions:
// - A terminal answers within `attente::reponse` ms, however far the link,
//   and the bytes of its answer may come up to `attente::entre_octets` ms
//   apart. One that has never answered is taken for mute, and is not asked
//   again until an answer has come after all.
// - An answer on its way when the program stops or ends is read and
//   dropped first, so that it reaches neither the shell nor whatever reads
//   next: until `attente::reponse` ms after the question for a signal, and
//   at the end of the final wait, `attente::a_la_fin` ms from a terminal
//   that has answered once (a slow link), `attente::reponse` ms from one
//   that never has (a mute one, whose keys after the wait's are the
//   shell's).
// - Where the prompt starts after a resize depends on the terminal: one
//   that reflows (tmux, GNOME Terminal, Konsole, kitty, Windows Terminal,
//   most of today's) has rewrapped the line to the new width, with the
//   cursor at the same place in it; one that does not (xterm) has left every
//   row where it was. The cursor's column tells the two apart.
// - Where both kinds would put the cursor in the same column, the terminal
//   does as it did the last time it could be told. Before that, xterm keeps
//   its rows: it says it is there in the environment of what it starts
//   (XTERM_VERSION), which a multiplexer started in it (tmux: TMUX, GNU
//   screen: STY) takes over; any other terminal reflows, as most do.
#pragma once

#include "disposition.h"

#include <optional>

// The question's waits, in milliseconds.
namespace attente
{
constexpr long long reponse = 2000;
constexpr long long entre_octets = 2000;
constexpr long long a_la_fin = 5000;
} // namespace attente

class Question
{
  public:
    // Asked at `moment`.
    void posee(long long moment);
    // A cursor position report that comes now is an answer.
    bool attendue() const
    {
        return attendues_ > 0;
    }
    // The key reader has recognised an answer.
    void repondue();
    int attendues() const
    {
        return attendues_;
    }
    // Asked at least once, and never answered: not worth asking again.
    bool muette() const
    {
        return posees_ > 0 && posees_ == attendues_;
    }
    // The moment until which the answers on their way are waited for, `delai`
    // ms after the last question; nothing when none is awaited.
    std::optional<long long> jusqua(long long delai) const;

    // What the terminal did the last time it could be told: true when it
    // kept its rows.
    bool garde_ses_rangees = false;

  private:
    int posees_ = 0, attendues_ = 0;
    long long derniere_ = 0;
};

// Whether the program runs in xterm itself, which keeps its rows, and not in
// a multiplexer started in it (tmux, GNU screen), which rewraps them.
bool sous_xterm();

// Whether the two kinds of terminal put the cursor on different rows after
// a resize from `avant` to `apres` columns: only then is it worth asking.
bool question_utile(const Etendue &etendue, int avant, int apres);

// The rows from the prompt's to the cursor's after that resize, by the
// column where the terminal says its cursor is (from 0; nothing when it did
// not say) and by what it did the last time it could be told
// (`garde_ses_rangees`, updated).
int rangees_au_dessus(const Etendue &etendue, int avant, int apres, std::optional<int> colonne,
                      bool &garde_ses_rangees);
