// morvatel: asks for a number and tells its square root, in French.
//
// One dialogue per start: a banner, a prompt, one number read from standard
// input, one sentence with the number and its root, then a wait for a key.
//
// Assumptions:
// - Numbers are read and written by the standard streams in the classic
//   locale, which the program never changes: a full stop is the decimal
//   point, and whatever follows the number on its line is ignored.
// - How the number's line is typed and how the program waits for a key
//   belong to the platform (terminal.h): on Windows the console's own
//   editing and "pause", on a POSIX terminal a line editor and a wait of the
//   program's own that do the same jobs.
// - A write that fails (disk full, output closed, a terminal gone) ends the
//   dialogue at once, with the terminal as the user had it: there is no
//   point asking for a number nobody will see answered.
//
// Exit status: 0 after a sentence, 1 when no usable number was read or when
// standard output could not be written.
//
// Arguments: --help (or /? on Windows) and --version answer and end; every
// other argument is ignored, as a shortcut or a file dropped on the program
// may pass some.

#include "terminal.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace
{

bool demande(int argc, const char *const argv[], const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// The help's first line names the options of the platform.
#ifdef _WIN32
const char usage[] = "Usage : morvatel [/? | --help | --version]\n";
#else
const char usage[] = "Usage : morvatel [--help | --version]\n";
#endif

} // namespace

int main(int argc, char *argv[])
{
    std::cout.exceptions(std::ios::badbit);
    try {
        Console console;
#ifdef _WIN32
        const bool aide = demande(argc, argv, "--help") || demande(argc, argv, "/?");
#else
        const bool aide = demande(argc, argv, "--help");
#endif
        if (aide) {
            console.ecrire_texte(usage);
            console.ecrire_texte("Demande un nombre, écrit sa racine carrée, puis attend une "
                                 "touche.\n"
                                 "Le nombre s'écrit avec un point : 2.5, 16, 1e-6.\n"
                                 "\n"
                                 "  --help     affiche cette aide\n"
                                 "  --version  affiche la version\n");
            return 0;
        }
        if (demande(argc, argv, "--version")) {
            std::cout << "morvatel " MORVATEL_VERSION << std::endl;
            return 0;
        }

        std::cout << "\t\t\t\t********** Morvatel ********** " << std::endl << std::endl;

        float nombre = 0.0f;
        const bool lu = console.lire_nombre("Calcul de la morvatel de : ", nombre);
        const double racine = std::sqrt(static_cast<double>(nombre));

        std::cout << std::endl;
        if (lu) {
            std::cout << "La morvatel de " << nombre << " est " << racine << "." << std::endl;
        } else if (std::fabs(nombre) == std::numeric_limits<float>::max()) {
            // The stream stores the largest float when the value is out of range.
            std::cerr << "Erreur : nombre trop grand en valeur absolue." << std::endl;
        } else {
            std::cerr << "Erreur : aucun nombre saisi." << std::endl;
        }

        console.attendre_touche();
        return lu ? 0 : 1;
    } catch (const std::ios_base::failure &) {
        std::cerr.tie(nullptr); // flushing the broken output again would throw
        std::cerr << "Erreur : sortie standard inutilisable." << std::endl;
        return 1;
    }
}
