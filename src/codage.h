// codage.h: the characters in what the terminal sends and shows
// (codage.cpp): decoded, encoded, and the columns each takes.
//
// A terminal of today speaks UTF-8, which the program reads and lays out
// itself, so that it needs no locale file: a static program runs where none
// is installed (a bare container, Alpine, NixOS). Only a locale that names
// another encoding, and exists here (ISO-8859-1), is left to the C library.
#pragma once

#include <cstddef>

// Chooses the encoding from the C library's LC_CTYPE as it is set now:
// UTF-8 unless it names another one. Until called, UTF-8.
void choisir_codage();

// The character that the `n` bytes at `octets` begin with, into `c`, and
// how many bytes it takes; as mbrtowc() says, (size_t)-2 when they begin
// one and end before its end, (size_t)-1 when they begin none.
size_t decoder(const char *octets, size_t n, wchar_t &c);

// The bytes of `c` into `octets` (MB_LEN_MAX at most), and how many; (size_t)-1 when
// the encoding has no such character.
size_t encoder(wchar_t c, char *octets);

// The columns `c` takes on a terminal, 0, 1 or 2; -1 when it is no
// character to show (a control, a surrogate).
int largeur(wchar_t c);
