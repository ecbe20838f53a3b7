// lecture_posix.cpp: how the number is read on a POSIX system, where no
// console edits the line for the program.
//
// On a terminal the line is read with a line editor (editeur.cpp), so that
// the keys that edit a line on a Windows console edit it here too instead
// of sending escape codes into the number. Everything else (pipes, files,
// TERM=dumb) is read by the standard stream, byte for byte as it was sent.

#include "editeur.h"
#include "terminal.h"
#include "terminal_posix.h"

#include <iostream>
#include <locale>
#include <sstream>

bool lire_nombre(const char *invite, float &nombre)
{
    rendre_entree_bloquante();
    const std::optional<std::string> editee = lire_ligne_editee(invite);
    if (!editee) {
        std::cout << invite;
        return static_cast<bool>(std::cin >> nombre);
    }
    std::istringstream ligne(*editee);
    ligne.imbue(std::locale::classic());
    return static_cast<bool>(ligne >> nombre);
}
