// console_windows.cpp: reading the number and waiting for a key on Windows.
//
// Both belong to the console: it edits the line being typed (arrows, Home,
// End, Delete) before the program sees it, and the command processor's
// "pause" waits for the key and writes its own message, in the system's
// language.

#include "terminal.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <windows.h>

struct Console::Etat {
};

Console::Console() = default;

Console::~Console() = default;

void Console::ecrire_texte(const char *texte)
{
    std::cout << std::flush;
    const HANDLE sortie = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (sortie == INVALID_HANDLE_VALUE || sortie == nullptr || !GetConsoleMode(sortie, &mode)) {
        std::cout << texte << std::flush; // a file or a pipe: UTF-8, with \r\n line ends
        return;
    }
    // A console shows UTF-16 as it is, in any code page.
    const int taille = static_cast<int>(std::strlen(texte));
    const int longueur = MultiByteToWideChar(CP_UTF8, 0, texte, taille, nullptr, 0);
    std::wstring large(static_cast<size_t>(longueur), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texte, taille, &large[0], longueur);
    DWORD ecrits = 0;
    if (!WriteConsoleW(sortie, large.data(), static_cast<DWORD>(large.size()), &ecrits, nullptr) ||
        ecrits != large.size())
        std::cout.setstate(std::ios::badbit);
}

bool Console::lire_nombre(const char *invite, float &nombre)
{
    std::cout << invite;
    return static_cast<bool>(std::cin >> nombre);
}

void Console::attendre_touche()
{
    // The outcome of "pause" tells nothing useful: the key was pressed or
    // input ended, and the program ends either way.
    static_cast<void>(std::system("pause"));
}
