// touches.cpp: the keys in the bytes that a terminal sends; see touches.h.

#include "touches.h"

#include "question.h"

#include <climits>

namespace
{

// ESC [ then, maybe, ?, then numbers parted by ; and a final R: a cursor
// position report, whose row and column are the first two numbers, 0 where
// there are fewer.
bool lire_rapport(const std::string &s, int &rangee, int &colonne)
{
    if (s.size() < 3 || s[1] != '[' || s.back() != 'R')
        return false;
    int nombres[2] = {0, 0};
    size_t compte = 0;
    bool chiffre = false;
    for (size_t i = s[2] == '?' ? 3 : 2; i + 1 < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            if (compte < 2 && nombres[compte] < 100000)
                nombres[compte] = nombres[compte] * 10 + (s[i] - '0');
            chiffre = true;
        } else if (s[i] == ';') {
            compte += chiffre ? 1 : 0;
            chiffre = false;
        } else {
            return false;
        }
    }
    rangee = nombres[0];
    colonne = nombres[1];
    return true;
}

// Whether Escape then `octet`, in one key's time, is Alt with that key: a
// character of ASCII or Backspace (DEL or Ctrl-H), but a digit, a point or
// a sign, which stay Escape (the line erased) and the character, as a
// Windows console reads them.
bool alt_avec(unsigned char octet)
{
    if (octet == 0x7f || octet == 0x08)
        return true;
    const bool chiffre = octet >= '0' && octet <= '9';
    return octet >= 0x20 && octet < 0x7f && !chiffre && octet != '.' && octet != '+' &&
           octet != '-' && octet != '[' && octet != 'O' && octet != 0x1b;
}

} // namespace

void Decodeur::recevoir(unsigned char octet, long long moment)
{
    recus_.push_back({octet, moment});
}

std::string Decodeur::octets_recus(size_t debut, size_t longueur) const
{
    std::string s;
    for (size_t i = debut; i < debut + longueur; ++i)
        s += static_cast<char>(recus_[i].valeur);
    return s;
}

// Whether the byte after byte `i` belongs to the same key: it came within
// `attente` ms of it, it may still come, or it will not.
Decodeur::Suite Decodeur::suite(size_t i, long long attente, long long maintenant) const
{
    if (i + 1 < recus_.size())
        return recus_[i + 1].moment - recus_[i].moment <= attente ? Suite::octet : Suite::aucune;
    return maintenant - recus_[i].moment < attente ? Suite::a_venir : Suite::aucune;
}

std::optional<Decodeur::Analyse> Decodeur::manque(size_t i, long long attente, long long maintenant,
                                                  Genre genre, Analyse sinon) const
{
    switch (suite(i, attente, maintenant)) {
    case Suite::a_venir:
        return Analyse{0, genre, recus_[i].moment + attente};
    case Suite::aucune:
        return sinon;
    case Suite::octet:
        break;
    }
    return std::nullopt;
}

// The key that begins at byte `debut`.
Decodeur::Analyse Decodeur::analyser(size_t debut, long long maintenant) const
{
    if (recus_[debut].valeur != 0x1b)
        return caractere(debut, maintenant);
    if (const auto a = manque(debut, apres_echappement, maintenant, Genre::echappement,
                              {1, Genre::echappement}))
        return *a;
    const unsigned char apres = recus_[debut + 1].valeur;
    if (apres == '[')
        return csi(debut, maintenant);
    if (apres == 'O') { // SS3: one more byte, a letter
        // Nothing after it: Alt with Shift-O, Escape then O.
        if (const auto a = manque(debut + 1, apres_octet, maintenant, Genre::sequence,
                                  {1, Genre::echappement}))
            return *a;
        const unsigned char fin = recus_[debut + 2].valeur;
        const bool lettre = (fin >= 'A' && fin <= 'Z') || (fin >= 'a' && fin <= 'z');
        return lettre ? Analyse{3, Genre::sequence} : Analyse{1, Genre::echappement};
    }
    if (alt_avec(apres))
        return {2, Genre::sequence};
    if (apres == 0x1b) { // Alt with a key that sends a sequence, or Escape twice
        const Analyse cle = analyser(debut + 1, maintenant);
        if (cle.longueur == 0)
            return cle;
        // Escape pressed just before an awaited answer: Escape, then the
        // answer, however close they come.
        int rangee = 0, colonne = 0;
        if (cle.genre == Genre::sequence &&
            !(question_.attendue() &&
              lire_rapport(octets_recus(debut + 1, cle.longueur), rangee, colonne)))
            return {cle.longueur + 1, Genre::sequence};
    }
    return {1, Genre::echappement};
}

// ESC [, parameters and intermediates (0x20 to 0x3f), then a final byte
// (0x40 to 0x7e). A byte that cannot be part of it ends it there, cut short,
// and begins the next key.
Decodeur::Analyse Decodeur::csi(size_t debut, long long maintenant) const
{
    // The Linux console's F1 to F5 (ESC [ [ and a letter) and an X10 mouse
    // report (ESC [ M and three bytes of any value): a fixed count of bytes.
    if (suite(debut + 1, apres_octet, maintenant) == Suite::octet) {
        const unsigned char premier = recus_[debut + 2].valeur;
        if (premier == '[' || premier == 'M')
            return octets_fixes(debut, 2, premier == '[' ? 1 : 3, maintenant);
    }
    // An answer's bytes may come far apart behind a slow link: while one is
    // awaited, the rest of a sequence is waited for as long long as the answer.
    const long long attente = question_.attendue() ? attente::entre_octets : apres_octet;
    for (size_t i = debut + 1;; ++i) {
        if (const auto a =
                manque(i, attente, maintenant, Genre::sequence, {i + 1 - debut, Genre::sequence}))
            return *a;
        const unsigned char octet = recus_[i + 1].valeur;
        if (octet >= 0x40 && octet <= 0x7e)
            return {i + 2 - debut, Genre::sequence};
        if (octet < 0x20 || octet > 0x3f)
            return {i + 1 - debut, Genre::sequence};
    }
}

// A sequence whose byte `debut + apres` is followed by `nombre` values of
// one byte each, of any value, cut short where they stop coming. In xterm's
// UTF-8 mouse mode (1005) a value past 95 comes as two bytes of UTF-8 (0xc2
// to 0xdf, then 0x80 to 0xbf), which are one value: a plain X10 report
// sends such a pair only past column 161 and row 95 at once.
Decodeur::Analyse Decodeur::octets_fixes(size_t debut, size_t apres, size_t nombre,
                                         long long maintenant) const
{
    size_t i = debut + apres; // the key's last byte so far
    for (size_t valeur = 0; valeur < nombre; ++valeur) {
        // The value's byte, then the second one of a value in UTF-8.
        for (bool premier = true;; premier = false) {
            if (const auto a = manque(i, apres_octet, maintenant, Genre::sequence,
                                      {i + 1 - debut, Genre::sequence}))
                return *a;
            const unsigned char octet = recus_[i + 1].valeur;
            if (!premier && (octet & 0xc0) != 0x80)
                break;
            ++i;
            if (!premier || octet < 0xc2 || octet > 0xdf)
                break;
        }
    }
    return {i + 1 - debut, Genre::sequence};
}

// One character of the terminal's encoding, or its first byte
// alone when the bytes make none.
Decodeur::Analyse Decodeur::caractere(size_t debut, long long maintenant) const
{
    char octets[MB_LEN_MAX];
    for (size_t n = 1;; ++n) {
        octets[n - 1] = static_cast<char>(recus_[debut + n - 1].valeur);
        wchar_t c = 0;
        const size_t taille = codage_.decoder(octets, n, c);
        if (taille == static_cast<size_t>(-2) && n < sizeof octets) {
            if (const auto a = manque(debut + n - 1, apres_octet, maintenant, Genre::caractere,
                                      {1, Genre::illisible}))
                return *a;
            continue;
        }
        if (taille >= static_cast<size_t>(-2))
            return {1, Genre::illisible};
        Analyse a{n, Genre::caractere};
        a.caractere = c;
        return a;
    }
}

std::optional<Touche> Decodeur::touche(long long maintenant)
{
    if (recus_.empty())
        return std::nullopt;
    const Analyse a = analyser(0, maintenant);
    if (a.longueur == 0)
        return std::nullopt;
    Touche t;
    t.genre = a.genre;
    t.caractere = a.caractere;
    for (size_t i = 0; i < a.longueur; ++i) {
        t.octets += static_cast<char>(recus_.front().valeur);
        recus_.pop_front();
    }
    if (t.genre == Genre::sequence && question_.attendue() &&
        lire_rapport(t.octets, t.rangee, t.colonne)) {
        t.genre = Genre::rapport;
        question_.repondue();
    }
    return t;
}

std::optional<long long> Decodeur::echeance() const
{
    if (recus_.empty())
        return std::nullopt;
    const Analyse a = analyser(0, recus_.back().moment);
    return a.longueur == 0 ? a.echeance : recus_.back().moment;
}
