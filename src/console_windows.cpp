// console_windows.cpp: reading the number and waiting for a key on Windows.
//
// Both belong to the console: it edits the line being typed (arrows, Home,
// End, Delete) before the program sees it, and the command processor's
// "pause" waits for the key and writes its own message, in the system's
// language.

#include "terminal.h"

#include <cstdlib>
#include <iostream>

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
