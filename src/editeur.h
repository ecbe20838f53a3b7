// The number's line edited on a POSIX terminal (editeur.cpp), for the
// reading of the number above it.
#pragma once

#include <optional>
#include <string>

// The first line that is not blank, read and edited there; empty at
// the end of input, nothing when no editor can be used here.
std::optional<std::string> lire_ligne_editee(const char *invite);
