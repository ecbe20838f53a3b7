// touches.h: the keys in the bytes that a terminal sends (touches.cpp).
//
// Assumptions, those of GNU readline and vim:
// - A key is one character of the terminal's encoding (codage.h), or an escape
//   sequence: ESC [ then parameters, intermediates and one final byte (CSI),
//   ESC O then one letter (SS3), ESC before either of them for a key
//   pressed with Alt, or ESC and one character of ASCII or Backspace (DEL,
//   Ctrl-H) for that key with Alt. Two CSI forms have a fixed length instead: the Linux
//   console's F1 to F5, ESC [ [ and a letter, and an X10 mouse report,
//   ESC [ M and three bytes of any value (a mouse left reporting by a
//   program that crashed), or in xterm's UTF-8 mode three characters of
//   one or two bytes. The SGR and urxvt reports are CSI.
// - ESC O followed by no letter is Alt with Shift-O, read as Escape, then O:
//   only what follows tells it from a key of SS3.
// - A terminal writes the bytes of one key at once, but they may arrive
//   apart (a loaded machine, a serial line, a link that regroups packets):
//   the rest of a key is waited for, `apres_echappement` ms after an Escape
//   and `apres_octet` ms after any other byte of a key begun. A person types
//   no sequence by hand that fast.
// - Escape followed, within that wait, by a byte that cannot continue a
//   sequence is Alt with that key, as terminals send it; but a digit, a
//   point or a sign after it, or a byte past the wait, begins the next key,
//   and Escape is the Escape key, as on a Windows console.
// - A cursor position report (ESC [ row ; column R, or ESC [ ? row ; column
//   R) is the terminal's answer, not a key, while the question awaits one
//   (question.h); then its bytes may come `attente::entre_octets` ms apart,
//   and an Escape just before it is the Escape key, not Alt with the answer.
//   The key reader is the only place where answers are recognised.
// - A byte that cannot begin a character of the encoding (Latin-1
//   sent to a UTF-8 session) is a key of its own that types nothing; the
//   bytes after it are read as usual.
//
// The decoder has no clock: it is given the moment each byte arrived and the
// moment it is asked, in milliseconds, so that it can be tried with any
// timing without a terminal and without sleeping.
#pragma once

#include "codage.h"

#include <cwchar>
#include <deque>
#include <optional>
#include <string>

class Question;

enum class Genre {
    caractere,   // one character: `caractere`
    echappement, // the Escape key alone
    sequence,    // an escape sequence, whole or cut short: `octets`
    rapport,     // a cursor position report: `rangee` and `colonne`, from 1
    illisible,   // a byte that makes no character
};

struct Touche {
    Genre genre = Genre::illisible;
    std::string octets; // the key's bytes, as they came
    wchar_t caractere = 0;
    int rangee = 0, colonne = 0; // 0 where the report does not say
};

class Decodeur
{
  public:
    static constexpr long long apres_echappement = 200;
    static constexpr long long apres_octet = 500;

    // Characters in `codage`; answers counted in `question`.
    Decodeur(const Codage &codage, Question &question) : codage_(codage), question_(question) {}

    void recevoir(unsigned char octet, long long moment);
    // The first key received, once it is whole at `maintenant`: its last
    // byte has come, or the time for the rest of it has passed.
    std::optional<Touche> touche(long long maintenant);
    // When touche() will give the key begun even if nothing more comes;
    // nothing when no key is begun.
    std::optional<long long> echeance() const;

  private:
    struct Octet {
        unsigned char valeur;
        long long moment;
    };
    struct Analyse {
        size_t longueur = 0; // 0: the key may go on, wait until `echeance`
        Genre genre = Genre::illisible;
        long long echeance = 0;
        wchar_t caractere = 0;
    };
    enum class Suite { octet, a_venir, aucune };

    Suite suite(size_t i, long long attente, long long maintenant) const;
    // Nothing when the byte after byte `i` has come (within `attente` ms of
    // it); else the key as it stands: one of genre `genre` to wait for
    // while that time runs, `sinon` once it has run out.
    std::optional<Analyse> manque(size_t i, long long attente, long long maintenant, Genre genre,
                                  Analyse sinon) const;
    Analyse analyser(size_t debut, long long maintenant) const;
    Analyse caractere(size_t debut, long long maintenant) const;
    Analyse csi(size_t debut, long long maintenant) const;
    Analyse octets_fixes(size_t debut, size_t apres, size_t nombre, long long maintenant) const;
    std::string octets_recus(size_t debut, size_t longueur) const;

    const Codage &codage_;
    Question &question_;
    std::deque<Octet> recus_;
};
