// console_posix.cpp: the dialogue's side on a POSIX system, where no
// console edits the line for the program and no command processor has
// "pause".
//
// On a terminal the line is read with the program's line editor
// (editeur.cpp), so that the keys that edit a line on a Windows console
// edit it here too instead of sending escape codes into the number; and the
// wait does what "pause" does: a message, then one key, without Enter and
// without echo, asleep until the key comes. Everything else (pipes, files,
// TERM=dumb) is read by the standard stream, byte for byte as it was sent.

#include "terminal.h"

#include "editeur.h"
#include "terminal_posix.h"

#include <iostream>
#include <locale>
#include <sstream>
#include <unistd.h>

// The terminal's session lives from the line to the end of the wait, so
// that an answer asked for while the line was edited is still awaited.
struct Console::Etat {
    Session session;
};

Console::Console() : etat_(std::make_unique<Etat>()) {}

Console::~Console() = default;

void Console::ecrire_texte(const char *texte)
{
    std::cout << texte << std::flush;
}

bool Console::lire_nombre(const char *invite, float &nombre)
{
    rendre_entree_bloquante();
    const std::optional<std::string> editee = lire_ligne_editee(etat_->session, invite);
    if (!editee) {
        std::cout << invite;
        return static_cast<bool>(std::cin >> nombre);
    }
    std::istringstream ligne(*editee);
    ligne.imbue(std::locale::classic());
    return static_cast<bool>(ligne >> nombre);
}

void Console::attendre_touche()
{
    Session &session = etat_->session;
    // The terminal is taken first, so that a Ctrl-Z typed as soon as the
    // message shows finds the program ready to show it again.
    rendre_entree_bloquante();
    const char message[] = "Appuyez sur une touche pour continuer...";
    if (!session.prendre()) {
        // One byte or the end of input: the wait is over either way.
        std::cout << message << std::flush;
        char octet;
        [[maybe_unused]] const ssize_t lu = read(STDIN_FILENO, &octet, 1);
        std::cout << std::endl;
        return;
    }

    session.prendre_touche();
    session.envoyer(message);
    // What is typed after the key stays for whoever reads next (the shell),
    // as "pause" leaves it.
    session.lire_octet_par_octet();
    for (;;) {
        Touche touche;
        const Evenement e = session.lire_touche(touche);
        if (e == Evenement::reprise) // the shell has written over the message
            session.envoyer(message);
        else if (e == Evenement::fin || (e == Evenement::entree && touche.genre != Genre::rapport))
            break;
    }
    // An answer still on its way is waited for a while, so that it does not
    // land in the shell; from a terminal that never answered, none is.
    const Question &question = session.question();
    session.laisser_venir_les_reponses(question.muette() ? attente::reponse : attente::a_la_fin);
    session.rendre();
    std::cout << std::endl;
}
