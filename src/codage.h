// codage.h: the characters in what the terminal sends and shows
// (codage.cpp): decoded, encoded, the columns each takes, and which are
// letters or blanks.
//
// A terminal of today speaks UTF-8, which the program reads and lays out
// itself, so that it needs no locale file: a static program runs where none
// is installed (a bare container, Alpine, NixOS). Only a locale that names
// another encoding, and exists here (ISO-8859-1), is left to the C library.
// The program's own locale is never changed: the user's is opened as an
// object of its own (newlocale) and used for these calls alone.
#pragma once

#include <clocale>
#include <cstddef>
#include <locale.h>

class Codage
{
  public:
    // UTF-8, with the C locale's letters and blanks, until choisir().
    Codage() = default;
    ~Codage();
    Codage(const Codage &) = delete;
    Codage &operator=(const Codage &) = delete;

    // The character that the `n` bytes at `octets` begin with, into `c`, and
    // how many bytes it takes; as mbrtowc() says, (size_t)-2 when they begin
    // one and end before its end, (size_t)-1 when they begin none.
    size_t decoder(const char *octets, size_t n, wchar_t &c) const;

    // The bytes of `c` into `octets` (MB_LEN_MAX at most), and how many;
    // (size_t)-1 when the encoding has no such character.
    size_t encoder(wchar_t c, char *octets) const;

    // The columns `c` takes on a terminal (its advance), 0, 1 or 2; -1 when
    // it is no character to show (a control, a surrogate).
    int chasse(wchar_t c) const;

    // A letter or a digit; a blank.
    bool alphanumerique(wchar_t c) const;
    bool blanc(wchar_t c) const;

    // The encoding and the letters of the locale `nom` ("" for the user's,
    // from the environment): UTF-8 unless it names another encoding. A
    // locale that is not installed gives UTF-8 and the C locale's letters.
    void choisir(const char *nom);

  private:
    bool utf8_ = true;
    locale_t locale_ = nullptr; // the user's, where it is installed
};
