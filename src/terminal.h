// The platform's side of the dialogue: reading the number and waiting for a key.
#pragma once

// Shows `invite` and reads one number into `nombre` with the grammar of
// `std::cin >> nombre` in the classic locale: blank lines are passed over and
// whatever follows the number on its line is ignored. Returns false when no
// number was read; `nombre` is then as the stream leaves it (the largest
// float, signed, for a value out of range).
bool lire_nombre(const char *invite, float &nombre);

// Writes the wait message, waits for one key and ends the line, as the
// Windows command processor's "pause" does.
void attendre_touche();
