// editeur.cpp: the number's line on a POSIX terminal, edited by the
// program.
//
// A Windows console lets the user edit the line before the program sees it;
// here the program does that job, so that arrows, Home, End and Delete edit
// the line instead of sending their escape codes into the number. It does
// so only when standard input and output are both terminals of a type that
// can move its cursor up.
//
// The work is shared out so that each part has one job: the keys come
// whole from the session (terminal_posix.cpp, touches.cpp), editer()
// changes the line (ligne.cpp), Ecran draws it (dessin.cpp), and after a
// resize preparer_redessin() (redessin.cpp) finds where the line now
// starts. Here they are tied together: the keys already typed are all
// edited before the line is drawn, so that a paste is drawn once, in one
// write.
//
// Assumptions:
// - Every terminal in use today speaks the ANSI controls (dessin.h) and
//   sends the keys of one table (ligne.cpp): no terminfo database is read,
//   so that a type that no database on the system knows (a newer emulator
//   reached over ssh, a bare container) is driven as xterm.
// - The types that cannot move their cursor up are few and known: a dumb
//   terminal (Emacs's shell, editors' consoles) and the printing and glass
//   ones of old. Their line is read plainly, as it is in Emacs's shell
//   buffer, whatever type it names.

#include "editeur.h"

#include "dessin.h"
#include "ligne.h"
#include "redessin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <unistd.h>

namespace
{

bool editable()
{
    const char *const simples[] = {"unknown", "glasstty", "tty33",  "tty37",
                                   "tty43",   "lpr",      "printer"};
    const char *type = std::getenv("TERM");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || type == nullptr || *type == '\0')
        return false;
    // Emacs's shell buffer (comint) echoes and edits the line itself, and
    // moves no cursor up, whatever TERM says; its terminal emulators (term,
    // vterm) are terminals, and say so in the same variable.
    const char *emacs = std::getenv("INSIDE_EMACS");
    if (emacs != nullptr && std::strstr(emacs, "comint") != nullptr)
        return false;
    // "dumb" and its variants (dumb-emacs-ansi: colours, no cursor motion).
    if (std::strncmp(type, "dumb", 4) == 0)
        return false;
    return std::none_of(std::begin(simples), std::end(simples),
                        [type](const char *s) { return std::strcmp(type, s) == 0; });
}

bool blanche(const Ligne &ligne, const Codage &codage)
{
    return std::all_of(ligne.cellules.begin() + static_cast<long>(ligne.debut),
                       ligne.cellules.end(),
                       [&codage](const Cellule &c) { return codage.blanc(c.caractere); });
}

// One line typed and edited, under `invite`.
class Edition
{
  public:
    // `lus`: the keys read ahead and not edited yet, which outlive a blank
    // line.
    Edition(Session &session, const char *invite, std::deque<Touche> &lus)
        : session_(session), ecran_(session.codage()), lus_(lus)
    {
        ligne_.cellules = cellules(invite, session.codage());
        ligne_.debut = ligne_.curseur = ligne_.cellules.size();
    }

    // The line read, whole (Enter), or nothing at the end of input.
    std::optional<std::string> lire()
    {
        bool a_dessiner = true;
        for (;;) {
            Touche touche;
            Evenement e = Evenement::entree;
            if (!lus_.empty()) {
                touche = lus_.front();
                lus_.pop_front();
            } else {
                e = session_.lire_touche(touche, a_dessiner ? 0 : -1);
            }
            switch (e) {
            case Evenement::delai: // every key typed is edited: the line drawn
                dessiner();
                a_dessiner = false;
                continue;
            case Evenement::reprise: // the shell has written under the line
                ecran_.oublier();
                a_dessiner = true;
                continue;
            case Evenement::redimensionnement:
                redimensionner();
                a_dessiner = true;
                continue;
            case Evenement::fin:
                return std::nullopt;
            case Evenement::entree:
                break;
            }
            const Effet effet = editer(ligne_, touche, session_.codage());
            depuis_ = std::min(depuis_, effet.depuis);
            a_dessiner = true;
            switch (effet.issue) {
            case Issue::rien:
                continue;
            case Issue::effacer_ecran:
                session_.envoyer("\x1b[H\x1b[2J");
                ecran_.oublier();
                continue;
            case Issue::fin:
                return std::nullopt;
            case Issue::validee:
                ligne_.curseur = ligne_.cellules.size();
                dessiner();
                if (!ecran_.curseur_sous_la_ligne())
                    session_.envoyer("\n");
                return texte_saisi(ligne_, session_.codage());
            }
        }
    }

    bool blanche() const
    {
        return ::blanche(ligne_, session_.codage());
    }

  private:
    // At the terminal's size now, whatever the program was told: after a
    // stop, the resize may reach it after the resume, or not at all.
    void dessiner()
    {
        const int colonnes = session_.colonnes();
        if (colonnes != ecran_.colonnes() && !ecran_.montree().cellules.empty())
            redimensionner();
        session_.envoyer(ecran_.dessiner(ligne_.cellules, depuis_, ligne_.curseur,
                                         session_.colonnes(), session_.rangees()));
        depuis_ = ligne_.cellules.size();
    }

    // The line erased where the terminal now has it, to be drawn anew.
    void redimensionner()
    {
        preparer_redessin(session_, ecran_.montree(), ecran_.colonnes(), lus_);
        ecran_.oublier();
        depuis_ = 0;
    }

    Session &session_;
    Ligne ligne_;
    Ecran ecran_;
    size_t depuis_ = 0;       // the first cell changed since the last drawing
    std::deque<Touche> &lus_; // keys read while a resize was dealt with
};

// The terminal given back however the line ends, a failed write included.
class Rendu
{
  public:
    explicit Rendu(Session &session) : session_(session) {}
    ~Rendu()
    {
        session_.rendre();
    }
    Rendu(const Rendu &) = delete;
    Rendu &operator=(const Rendu &) = delete;

  private:
    Session &session_;
};

} // namespace

std::optional<std::string> lire_ligne_editee(Session &session, const char *invite)
{
    if (!editable() || !session.prendre())
        return std::nullopt;
    const Rendu rendu(session);
    session.prendre_ligne();
    std::deque<Touche> lus;
    for (const char *sous = invite;; sous = "") {
        // A blank line: the user goes on typing under it, as on a plain
        // terminal, and the prompt is not repeated.
        Edition edition(session, sous, lus);
        const std::optional<std::string> ligne = edition.lire();
        if (!ligne)
            return std::string();
        if (!edition.blanche())
            return *ligne;
    }
}
