// terminal.h: the platform's side of the dialogue (console_posix.cpp,
// console_windows.cpp): writing the program's own texts, reading the
// number and waiting for a key.
#pragma once

#include <memory>

class Console
{
  public:
    Console();
    ~Console(); // the terminal as the user had it
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Writes `texte`, words of the program's own in UTF-8 (its help), so
    // that the platform shows their letters: as they are on POSIX systems,
    // whose terminals speak UTF-8 today; on a Windows console in its own
    // characters, whatever its code page; redirected on Windows, as UTF-8.
    // A failed write sets std::cout's badbit.
    void ecrire_texte(const char *texte);

    // Shows `invite` and reads one number into `nombre` with the grammar of
    // `std::cin >> nombre` in the classic locale: blank lines are passed
    // over and whatever follows the number on its line is ignored. Returns
    // false when no number was read; `nombre` is then as the stream leaves
    // it (the largest float, signed, for a value out of range).
    bool lire_nombre(const char *invite, float &nombre);

    // Writes the wait message, waits for one key and ends the line, as the
    // Windows command processor's "pause" does.
    void attendre_touche();

  private:
    struct Etat; // the platform's own
    std::unique_ptr<Etat> etat_;
};
