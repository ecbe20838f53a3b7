// codage.cpp: UTF-8 read and laid out by the program, any other encoding by
// the C library in the user's locale; see codage.h.
//
// Assumptions:
// - The columns of a character are those of the GNU C Library's C.UTF-8
//   (largeurs.inc, made by cmake/largeurs.sh), which terminals follow. A
//   code point that Unicode has not assigned takes one column, as
//   terminals draw it.
// - UTF-8 is read strictly: no overlong form, no surrogate, nothing past
//   U+10FFFF, as mbrtowc() reads it.

#include "codage.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <langinfo.h>

namespace
{

struct Largeurs {
    char32_t debut, fin;
    int largeur;
};
const Largeurs largeurs[] = {
#include "largeurs.inc"
};

// The calling thread in `locale` for as long as it lives: the C library's
// conversions know no other way to be given a locale.
class Dans
{
  public:
    explicit Dans(locale_t locale) : avant_(uselocale(locale)) {}
    ~Dans()
    {
        uselocale(avant_);
    }
    Dans(const Dans &) = delete;
    Dans &operator=(const Dans &) = delete;

  private:
    locale_t avant_;
};

} // namespace

void Codage::choisir(const char *nom)
{
    if (locale_ != nullptr)
        freelocale(locale_);
    locale_ = newlocale(LC_CTYPE_MASK, nom, nullptr);
    utf8_ = true;
    if (locale_ == nullptr)
        return;
    // The C and POSIX locales name ASCII, which a terminal of today never
    // speaks: their users type UTF-8 all the same. nl_langinfo_l() of a
    // static program gives the C locale's encoding: nl_langinfo() inside.
    const Dans dans(locale_);
    const char *encodage = nl_langinfo(CODESET);
    utf8_ = std::strcmp(encodage, "UTF-8") == 0 || std::strcmp(encodage, "ANSI_X3.4-1968") == 0;
}

Codage::~Codage()
{
    if (locale_ != nullptr)
        freelocale(locale_);
}

bool Codage::alphanumerique(wchar_t c) const
{
    const auto w = static_cast<wint_t>(c);
    return locale_ != nullptr ? iswalnum_l(w, locale_) != 0 : std::iswalnum(w) != 0;
}

bool Codage::blanc(wchar_t c) const
{
    const auto w = static_cast<wint_t>(c);
    return locale_ != nullptr ? iswspace_l(w, locale_) != 0 : std::iswspace(w) != 0;
}

size_t Codage::decoder(const char *octets, size_t n, wchar_t &c) const
{
    if (!utf8_) {
        const Dans dans(locale_);
        std::mbstate_t etat{};
        const size_t taille = std::mbrtowc(&c, octets, n, &etat);
        return taille == 0 ? 1 : taille; // a NUL is one byte
    }
    const auto octet = [octets](size_t i) { return static_cast<unsigned char>(octets[i]); };
    const unsigned char premier = octet(0);
    size_t taille = 0;
    char32_t valeur = 0, minimum = 0;
    if (premier < 0x80) {
        c = static_cast<wchar_t>(premier);
        return 1;
    } else if (premier >= 0xc2 && premier <= 0xdf) {
        taille = 2, valeur = premier & 0x1fU, minimum = 0x80;
    } else if (premier >= 0xe0 && premier <= 0xef) {
        taille = 3, valeur = premier & 0x0fU, minimum = 0x800;
    } else if (premier >= 0xf0 && premier <= 0xf4) {
        taille = 4, valeur = premier & 0x07U, minimum = 0x10000;
    } else {
        return static_cast<size_t>(-1);
    }
    for (size_t i = 1; i < taille; ++i) {
        if (i >= n)
            return static_cast<size_t>(-2);
        if ((octet(i) & 0xc0) != 0x80)
            return static_cast<size_t>(-1);
        valeur = valeur << 6 | (octet(i) & 0x3fU);
        // Too short a form, a surrogate or past U+10FFFF, as soon as it shows.
        if (i == 1 && ((taille == 3 && ((premier == 0xe0 && octet(1) < 0xa0) ||
                                        (premier == 0xed && octet(1) >= 0xa0))) ||
                       (taille == 4 && ((premier == 0xf0 && octet(1) < 0x90) ||
                                        (premier == 0xf4 && octet(1) >= 0x90)))))
            return static_cast<size_t>(-1);
    }
    if (valeur < minimum)
        return static_cast<size_t>(-1);
    c = static_cast<wchar_t>(valeur);
    return taille;
}

size_t Codage::encoder(wchar_t c, char *octets) const
{
    if (!utf8_) {
        const Dans dans(locale_);
        std::mbstate_t etat{};
        return std::wcrtomb(octets, c, &etat);
    }
    const auto v = static_cast<char32_t>(c);
    const auto poser = [octets](size_t i, char32_t bits) {
        octets[i] = static_cast<char>(static_cast<unsigned char>(bits));
    };
    if (v < 0x80) {
        poser(0, v);
        return 1;
    }
    if (v < 0x800) {
        poser(0, 0xc0 | v >> 6);
        poser(1, 0x80 | (v & 0x3f));
        return 2;
    }
    if ((v >= 0xd800 && v <= 0xdfff) || v > 0x10ffff)
        return static_cast<size_t>(-1);
    if (v < 0x10000) {
        poser(0, 0xe0 | v >> 12);
        poser(1, 0x80 | (v >> 6 & 0x3f));
        poser(2, 0x80 | (v & 0x3f));
        return 3;
    }
    poser(0, 0xf0 | v >> 18);
    poser(1, 0x80 | (v >> 12 & 0x3f));
    poser(2, 0x80 | (v >> 6 & 0x3f));
    poser(3, 0x80 | (v & 0x3f));
    return 4;
}

int Codage::chasse(wchar_t c) const
{
    if (!utf8_) {
        const Dans dans(locale_);
        return wcwidth(c);
    }
    const auto v = static_cast<char32_t>(c);
    if (v < 0x20 || (v >= 0x7f && v < 0xa0) || (v >= 0xd800 && v <= 0xdfff) || v > 0x10ffff)
        return -1;
    // The last range that starts at `v` or before it.
    const auto apres = std::upper_bound(std::begin(largeurs), std::end(largeurs), v,
                                        [](char32_t x, const Largeurs &r) { return x < r.debut; });
    if (apres == std::begin(largeurs))
        return 1;
    const Largeurs &plage = *(apres - 1);
    return v <= plage.fin ? plage.largeur : 1;
}
