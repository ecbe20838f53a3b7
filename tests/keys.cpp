// The key reader alone: bytes and the moments they arrive at, keys out, on a
// clock of the test's own, with no terminal and no sleeping.
#include "question.h"
#include "touches.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Arrival {
    long at; // ms
    std::string bytes;
};

// A key as the tests name it.
std::string describe(const Touche &key)
{
    switch (key.genre) {
    case Genre::caractere: {
        char name[16];
        std::snprintf(name, sizeof name,
                      key.caractere >= 0x20 && key.caractere < 0x7f ? "'%c'" : "U+%04X",
                      static_cast<int>(key.caractere));
        return name;
    }
    case Genre::echappement:
        return "Escape";
    case Genre::sequence:
        return "sequence ESC" + key.octets.substr(1);
    case Genre::rapport:
        return "report " + std::to_string(key.rangee) + ";" + std::to_string(key.colonne);
    case Genre::illisible:
        return "unreadable";
    }
    return "?";
}

// What a reader that sleeps until the next byte or the decoder's deadline,
// whichever comes first, gets from these arrivals.
std::vector<std::string> keys_from(Decodeur &decoder, const std::vector<Arrival> &arrivals)
{
    std::vector<std::string> keys;
    long now = 0;
    for (size_t next = 0;;) {
        while (std::optional<Touche> key = decoder.touche(now))
            keys.push_back(describe(*key));
        const std::optional<long> deadline = decoder.echeance();
        const long arrival = next < arrivals.size() ? arrivals[next].at : LONG_MAX;
        if (!deadline && arrival == LONG_MAX)
            return keys;
        if (deadline && *deadline < arrival) {
            now = *deadline;
            continue;
        }
        now = arrival;
        for (const char byte : arrivals[next++].bytes)
            decoder.recevoir(static_cast<unsigned char>(byte), now);
    }
}

struct Case {
    const char *name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> keys;
    int reports_asked = 0;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// A key reader in UTF-8, with the question it counts answers for.
struct Reader {
    Codage codage;
    Question question;
    Decodeur decoder{codage, question};
};

class KeyReaderTest : public testing::TestWithParam<Case>
{
};

TEST_P(KeyReaderTest, GivesTheKeysTyped)
{
    Reader reader;
    Decodeur &decoder = reader.decoder;
    for (int i = 0; i < GetParam().reports_asked; ++i)
        reader.question.posee(0);
    EXPECT_EQ(keys_from(decoder, GetParam().arrivals), GetParam().keys);
}

const std::string esc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Timings, KeyReaderTest,
    testing::Values(
        Case{"DigitsAndArrowAtOnce", {{0, "16" + esc + "[D"}}, {"'1'", "'6'", "sequence ESC[D"}},
        // A key whose bytes arrive apart is still that key, up to a moment
        // after its Escape and longer within a sequence.
        Case{"ArrowSplitAfterItsEscape",
             {{0, esc}, {80, "[D"}, {90, "5"}},
             {"sequence ESC[D", "'5'"}},
        Case{"ArrowSplitAtTheLastMoment", {{0, esc}, {200, "[D"}}, {"sequence ESC[D"}},
        Case{"DeleteSplitInsideItsSequence", {{0, esc + "["}, {80, "3~"}}, {"sequence ESC[3~"}},
        Case{"FunctionKeySplitLate", {{0, esc + "[1"}, {480, "5~"}}, {"sequence ESC[15~"}},
        Case{"CtrlLeftSplit",
             {{0, esc + "[1;"}, {80, "5D"}, {100, "9"}},
             {"sequence ESC[1;5D", "'9'"}},
        Case{"ApplicationKeySplit", {{0, esc + "O"}, {100, "d"}}, {"sequence ESCOd"}},
        // Escape alone, once nothing follows in time; what comes later is
        // typed.
        Case{"EscapeAlone", {{0, esc}}, {"Escape"}},
        Case{"EscapeThenBracketTypedLater", {{0, esc}, {250, "[D"}}, {"Escape", "'['", "'D'"}},
        // Escape then a digit, a point or a sign: Escape, then the key,
        // however soon it comes; any other character or Backspace within the
        // wait is that key with Alt, as a terminal sends it.
        Case{"EscapeThenDigitAtOnce", {{0, esc + "5"}}, {"Escape", "'5'"}},
        Case{"EscapeThenPointOrSignAtOnce", {{0, esc + ".-+"}}, {"Escape", "'.'", "'-'", "'+'"}},
        Case{"AltWithALetterAtOnce", {{0, esc + "b1"}}, {"sequence ESCb", "'1'"}},
        Case{"AltWithALetterWithinTheWait", {{0, esc}, {100, "f"}}, {"sequence ESCf"}},
        Case{"AltBackspaceBothForms",
             {{0, esc + "\x7f" + esc + "\x08"}},
             {"sequence ESC\x7f", "sequence ESC\x08"}},
        Case{"EscapeThenALetterPastTheWait", {{0, esc}, {250, "b"}}, {"Escape", "'b'"}},
        Case{"EscapeThenDigit10msLater", {{0, esc}, {10, "5"}}, {"Escape", "'5'"}},
        Case{"EscapeThenDigit45msLater", {{0, esc}, {45, "5"}}, {"Escape", "'5'"}},
        Case{"EscapeTwice", {{0, esc + esc}}, {"Escape", "Escape"}},
        Case{"AltWithAnArrow", {{0, esc + esc + "[D"}, {10, "1"}}, {"sequence ESC\x1b[D", "'1'"}},
        // A sequence cut short, or broken by a byte that cannot be in one:
        // dropped as far as it came, and the rest read as usual.
        Case{"SequenceCutShort", {{0, esc + "[1"}, {600, "5~"}}, {"sequence ESC[1", "'5'", "'~'"}},
        Case{"SequenceBrokenByAControlKey",
             {{0, esc + "[1\x15" + "2"}},
             {"sequence ESC[1", "U+0015", "'2'"}},
        // Characters of several bytes, whole however they arrive; a byte
        // that makes none is dropped alone.
        Case{"EuroSignSplit", {{0, "\xe2"}, {3, "\x82\xac"}}, {"U+20AC"}},
        Case{"AccentedLetterSplitLate", {{0, "\xc3"}, {450, "\xa9"}}, {"U+00E9"}},
        Case{"Latin1ByteThenDigits",
             {{0, "\xe9"
                  "16"}},
             {"unreadable", "'1'", "'6'"}},
        Case{"Latin1ByteThenHome",
             {{0, "16\xe9" + esc + "[H2"}},
             {"'1'", "'6'", "unreadable", "sequence ESC[H", "'2'"}},
        Case{"LeadByteWhoseRestNeverComes", {{0, "\xc3"}, {600, "1"}}, {"unreadable", "'1'"}},
        // The terminal's answers, whenever they come, while one is awaited.
        Case{"ReportAmongKeys", {{0, "1" + esc + "[4;8R" + "2"}}, {"'1'", "report 4;8", "'2'"}, 1},
        Case{"ReportWithQuestionMark", {{0, esc + "[?12;40R"}}, {"report 12;40"}, 1},
        // A line that ends exactly at the width leaves the cursor in the
        // first column: an answer like any other, not xterm's F3.
        Case{"ReportOfTheFirstColumn", {{0, esc + "[7;1R"}}, {"report 7;1"}, 1},
        Case{"ReportSplit", {{0, esc + "[4;"}, {300, "8R"}}, {"report 4;8"}, 1},
        Case{"ReportsAsManyAsAsked",
             {{0, esc + "[4;8R" + esc + "[5;9R"}},
             {"report 4;8", "sequence ESC[5;9R"},
             1},
        // Keys of fixed length: the Linux console's F1 to F5, and an X10
        // mouse report, whose three bytes may be anything.
        Case{"LinuxConsoleF5BetweenDigits",
             {{0, "1" + esc + "[[E6"}},
             {"'1'", "sequence ESC[[E", "'6'"}},
        Case{"LinuxConsoleF1Split", {{0, esc + "[["}, {100, "A"}}, {"sequence ESC[[A"}},
        Case{"MouseReportBetweenDigits",
             {{0, "1" + esc + "[M !!6"}},
             {"'1'", "sequence ESC[M !!", "'6'"}},
        Case{"MouseReportOfAFarCorner",
             {{0, esc + "[M#\xff\xff"
                        "6"}},
             {"sequence ESC[M#\xff\xff", "'6'"}},
        Case{"MouseReportSplit", {{0, esc + "[M"}, {100, " !"}, {150, "!"}}, {"sequence ESC[M !!"}},
        // xterm's UTF-8 mode: column 100 and row 97 are two bytes each.
        Case{"MouseReportInUtf8Mode",
             {{0, esc + "[M \xc2\x84\xc2\x81"
                        "6"}},
             {"sequence ESC[M \xc2\x84\xc2\x81", "'6'"}},
        Case{"MouseReportInUtf8ModeSplit",
             {{0, esc + "[M \xc2"}, {100, "\x84!"}},
             {"sequence ESC[M \xc2\x84!"}},
        Case{"MouseReportsInSgrAndUrxvtForms",
             {{0, esc + "[<0;100;5M" + esc + "[32;100;5M"}},
             {"sequence ESC[<0;100;5M", "sequence ESC[32;100;5M"}},
        // Alt with Shift-O sends ESC O, as Alt with any letter sends ESC and
        // the letter: Escape, then O, whatever follows and whenever.
        Case{"AltShiftOAlone", {{0, esc + "O"}, {700, "5"}}, {"Escape", "'O'", "'5'"}},
        Case{"AltShiftOThenADigitAtOnce", {{0, esc + "O5"}}, {"Escape", "'O'", "'5'"}},
        Case{"KeypadDigitInApplicationMode", {{0, esc + "Oq"}}, {"sequence ESCOq"}},
        // An answer is an answer and Escape is Escape, however close they
        // come; behind a slow link an answer's bytes may come far apart.
        Case{"EscapeJustBeforeAnAnswer",
             {{0, esc}, {50, esc + "[12;28R"}},
             {"Escape", "report 12;28"},
             1},
        Case{
            "EscapeAndAnAnswerAtOnce", {{0, esc + esc + "[12;28R"}}, {"Escape", "report 12;28"}, 1},
        Case{"AltWithAnArrowWhileAnAnswerIsAwaited",
             {{0, esc + esc + "[D"}},
             {"sequence ESC\x1b[D"},
             1},
        Case{"AnswerSplitFarApart", {{0, esc + "[12;"}, {1500, "28R"}}, {"report 12;28"}, 1},
        // Unasked, the same bytes are a key: Ctrl-F3 in xterm.
        Case{"SameBytesUnasked", {{0, esc + "[1;5R"}}, {"sequence ESC[1;5R"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Random streams of keys of every form, answers and stray bytes, cut at
// random points and delivered at random moments: the keys' bytes, put end to
// end, are exactly the bytes given (none lost, none twice), and each key
// comes out within the longest wait for a key's rest after its last byte.
TEST(KeyReader, RandomStreamsGiveBackEveryByteOnceInBoundedTime)
{
    const std::vector<std::string> pieces = {"7",
                                             "x",
                                             " ",
                                             "\x7f",
                                             "\x15",
                                             "\xc3\xa9",
                                             "\xe2\x82\xac",
                                             "\xe6\xbc\xa2",
                                             esc,
                                             esc + "[D",
                                             esc + "[3~",
                                             esc + "[1;5D",
                                             esc + "OD",
                                             esc + "Oq",
                                             esc + "O",
                                             esc + "[[E",
                                             esc + "[M !!",
                                             esc + esc + "[C",
                                             esc + "[12;28R",
                                             esc + "[?3;1R",
                                             esc + "[1",
                                             "\xff",
                                             "\x80",
                                             "\xc3"};
    const long bound =
        std::max({Decodeur::apres_echappement, Decodeur::apres_octet, attente::entre_octets});
    std::mt19937 random(20261216); // fixed, so that a failure can be replayed
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), count(1, 20), cut(1, 6);
    const long gaps[] = {0, 1, 30, 150, 250, 450, 600, 1500, 2500};
    std::uniform_int_distribution<size_t> gap(0, std::size(gaps) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int answers = 0;
        for (size_t n = count(random); n > 0; --n) {
            const std::string &p = pieces[piece(random)];
            answers += p.back() == 'R' ? 1 : 0;
            bytes += p;
        }
        // The bytes cut into arrivals, each byte with its moment.
        std::vector<long> moment(bytes.size());
        std::vector<Arrival> arrivals;
        long now = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t length = std::min(cut(random), bytes.size() - at);
            now += gaps[gap(random)];
            arrivals.push_back({now, bytes.substr(at, length)});
            std::fill(moment.begin() + static_cast<long>(at),
                      moment.begin() + static_cast<long>(at + length), now);
            at += length;
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + testing::PrintToString(bytes));

        Reader reader;
        Decodeur &decoder = reader.decoder;
        for (int i = 0; i < answers; ++i)
            reader.question.posee(0);
        std::string given;
        now = 0;
        for (size_t next = 0;;) {
            while (std::optional<Touche> key = decoder.touche(now)) {
                ASSERT_FALSE(key->octets.empty());
                const size_t last = given.size() + key->octets.size() - 1;
                ASSERT_LT(last, bytes.size()) << "more bytes out than in";
                EXPECT_LE(now - moment[last], bound) << "a key held too long";
                given += key->octets;
            }
            const std::optional<long> deadline = decoder.echeance();
            const long arrival = next < arrivals.size() ? arrivals[next].at : LONG_MAX;
            if (!deadline && arrival == LONG_MAX)
                break;
            if (deadline && *deadline < arrival) {
                ASSERT_GE(*deadline, now) << "a deadline in the past";
                now = *deadline;
                continue;
            }
            now = arrival;
            for (const char byte : arrivals[next++].bytes)
                decoder.recevoir(static_cast<unsigned char>(byte), now);
        }
        ASSERT_EQ(given, bytes) << "the keys' bytes, end to end";
    }
}

// The same a second after the clock starts and 30 days later, past what 32
// bits of milliseconds hold: a Raspberry Pi's clock counts from its boot.
TEST(KeyReader, WaitsLongerWithinASequenceThanAfterAnEscape)
{
    for (const long long start : {1000LL, 30LL * 24 * 3600 * 1000}) {
        SCOPED_TRACE("from " + std::to_string(start) + " ms");
        Reader reader;
        Decodeur &decoder = reader.decoder;
        EXPECT_FALSE(decoder.echeance());
        decoder.recevoir(0x1b, start);
        EXPECT_EQ(decoder.echeance(), start + Decodeur::apres_echappement);
        EXPECT_FALSE(decoder.touche(start + Decodeur::apres_echappement - 1));
        decoder.recevoir('[', start + 100);
        EXPECT_EQ(decoder.echeance(), start + 100 + Decodeur::apres_octet);
        EXPECT_FALSE(decoder.touche(start + 100 + Decodeur::apres_octet - 1));
        EXPECT_TRUE(decoder.touche(start + 100 + Decodeur::apres_octet));
    }
    EXPECT_GE(Decodeur::apres_echappement, 100) << "a key split by 100 ms must stay whole";
}

// The reader counts the answers for the question, and only while one is
// awaited is a report an answer.
TEST(KeyReader, CountsTheAnswersForTheQuestion)
{
    Reader reader;
    reader.question.posee(1000);
    reader.question.posee(1200);
    for (const char byte : std::string("\x1b[3;1R\x1b[4;2R\x1b[5;3R"))
        reader.decoder.recevoir(static_cast<unsigned char>(byte), 1300);
    std::vector<std::string> keys;
    while (std::optional<Touche> key = reader.decoder.touche(1300))
        keys.push_back(describe(*key));
    EXPECT_EQ(keys, (std::vector<std::string>{"report 3;1", "report 4;2", "sequence ESC[5;3R"}));
    EXPECT_EQ(reader.question.attendues(), 0);
    EXPECT_FALSE(reader.question.muette());
}

} // namespace
