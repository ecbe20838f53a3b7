// The line editor without a terminal: what each key does to the line, where
// the line's cells go at a width, and the bytes that draw it, read back by
// libvterm.
#include "codage.h"
#include "dessin.h"
#include "disposition.h"
#include "ligne.h"
#include "program.h"
#include "question.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// UTF-8, with the letters of C.UTF-8, which every glibc has.
const Codage &utf8()
{
    // Both statics are set up once, on the first call and in this order: choisir() is called on a
    // finished codec, and the caller gets it with C.UTF-8 chosen. The comma expression gives the
    // flag a value whatever choisir() returns.
    static Codage codage;
    static const bool chosen = (codage.choisir("C.UTF-8"), true);
    static_cast<void>(chosen);
    return codage;
}

// The C library in C.UTF-8 too, for the tests that compare with it.
class LineEditor : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A codec that takes é for a letter has found its locale. A fatal failure in SetUp() keeps
        // the test body from running, so a machine without C.UTF-8 gives this message in place of
        // many odd mismatches.
        ASSERT_TRUE(utf8().alphanumerique(L'\u00e9')) << "C.UTF-8 is not installed";
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override
    {
        // Back to the locale a C program starts in, so that a test of another fixture does not
        // inherit C.UTF-8.
        std::setlocale(LC_CTYPE, "C");
    }
};

// The keys in `bytes`, as the key reader gives them (all at once).
std::vector<Touche> keys(const std::string &bytes)
{
    Question question;
    Decodeur decoder(utf8(), question);
    for (const char byte : bytes)
        decoder.recevoir(static_cast<unsigned char>(byte), 0);
    std::vector<Touche> all;
    // The bytes came in with 0 and the keys are asked for with 10000, so an escape with nothing
    // after it no longer waits for a sequence: "12\x1b" gives three keys, the last being Escape.
    // The first empty optional ends the loop.
    while (std::optional<Touche> key = decoder.touche(10000))
        all.push_back(*key);
    return all;
}

const std::string left = "\x1b[D", right = "\x1b[C", home = "\x1b[H", end = "\x1b[F";
const std::string del = "\x1b[3~", han = "\xe6\xbc\xa2";

// A line typed under a prompt of two cells, then the keys: the line's text,
// with `|` where the cursor stands, and how the last key ended.
struct Edit {
    const char *name;
    std::string keys;
    std::string line;
    Issue last = Issue::rien;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const Edit &e, std::ostream *os)
{
    *os << e.name;
}

class EditTest : public LineEditor, public testing::WithParamInterface<Edit>
{
};

// Each key goes through editer(), which changes the line in place, and the rules that hold for any
// key are checked at once; the text, the cursor and the last key's issue are compared at the end.
TEST_P(EditTest, GivesTheLineAndTheCursor)
{
    Ligne line;
    line.cellules = cellules("> ", utf8());
    // Under the prompt "> " debut and curseur both begin at 2. Cells below debut are the prompt,
    // which texte_saisi() leaves out of the text.
    line.debut = line.curseur = line.cellules.size();
    Issue last = Issue::rien;
    for (const Touche &key : keys(GetParam().keys)) {
        const std::vector<Cellule> before = line.cellules;
        const Effet effect = editer(line, key, utf8());
        last = effect.issue;
        // depuis is the first cell that may differ; the screen tests hand it to dessiner() as the
        // place to draw from, so a value too high would leave old cells on the screen. The
        // std::min keeps the range within the old copy.
        ASSERT_TRUE(
            std::equal(before.begin(),
                       before.begin() + static_cast<long>(std::min(effect.depuis, before.size())),
                       line.cellules.begin()))
            << "a cell before the one said to change has changed";
        ASSERT_TRUE(line.cellules.size() >= 2 && line.cellules[0].caractere == L'>' &&
                    line.cellules[1].caractere == L' ' && line.curseur >= line.debut)
            << "the prompt was edited, or the cursor went into it";
    }
    Ligne text = line;
    std::string shown = texte_saisi(text, utf8());
    // The byte length of the text up to the cursor is where the bar goes. For é1 before a wide
    // character the cells typed are two but the bar goes in at byte 3, é taking two bytes.
    text.cellules.resize(line.curseur);
    shown.insert(texte_saisi(text, utf8()).size(), "|");
    EXPECT_EQ(shown, GetParam().line);
    EXPECT_EQ(last, GetParam().last);
}

// Many strings are cut in two after an escape because a hexadecimal escape takes every hexadecimal
// digit that follows: "\x01" joined to "5" would be one character, \x015. The keys read from left
// to right: in "1234\x15" "5\x19" Ctrl-U takes 1234, 5 is typed, and Ctrl-Y puts 1234 back after
// it, giving 51234|. The last argument names each test after its case, so the names must differ
// and hold nothing but letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    testing::Values(
        Edit{"Typed", "12", "12|"}, Edit{"LeftInserts", "12" + left + "3", "13|2"},
        Edit{"LeftStopsAtThePrompt", "1" + left + left + left + "2", "2|1"},
        Edit{"RightStopsAtTheEnd", "1" + right + "2", "12|"},
        Edit{"HomeAndEnd", "12" + home + "3" + end + "4", "3124|"},
        Edit{"EveryFormOfHome",
             "1\x1bOH"
             "2\x1b[1~"
             "3\x1b[7~"
             "4\x01"
             "5",
             "5|4321"},
        Edit{"EveryFormOfEnd",
             "12" + home +
                 "\x1bOF"
                 "3" +
                 home +
                 "\x1b[4~"
                 "4" +
                 home +
                 "\x1b[8~"
                 "5" +
                 home +
                 "\x05"
                 "6",
             "123456|"},
        Edit{"DeleteAndStsDelete", "123" + home + del + "\x1b[P", "|3"},
        Edit{"DeleteAtTheEndDoesNothing", "12" + del, "12|"},
        Edit{"BackspaceBothForms", "123\x7f\x08", "1|"},
        Edit{"BackspaceAtTheStartDoesNothing", "12" + home + "\x7f", "|12"},
        Edit{"CtrlBAndCtrlF",
             "12\x02\x02\x06"
             "3",
             "13|2"},
        Edit{"CtrlKErasesToTheEnd", "1234" + left + left + "\x0b", "12|"},
        Edit{"CtrlUErasesTheLine", "12 34" + left + "\x15", "|"},
        Edit{"EscapeErasesTheLine", "12\x1b", "|"},
        Edit{"CtrlWErasesToABlank", "1 2.5e-3\x17", "1 |"},
        Edit{"CtrlWErasesPastWhatIsNoWord", "1 2,5\x17", "1 |"},
        Edit{"LeftStopsAtTheLineStart", "16" + home + left + "9", "9|16"},
        Edit{"CtrlLeftOverAFullStop", "12.5\x1b[1;5D9", "9|12.5"},
        Edit{"TabIsKept", "16\t25", "16\t25|"}, Edit{"CtrlWErasesToATab", "16\t25\x17", "16\t|"},
        Edit{"CtrlWPassesOverBlanksFirst", "12 34  \x17", "12 |"},
        Edit{"CtrlWAtTheStartDoesNothing", "12" + home + "\x17", "|12"},
        Edit{"CtrlLeftOverANumberAsOneWord", "1.5 -2=3\x1b[1;5D", "1.5 |-2=3"},
        Edit{"CtrlLeftOverBlanksToTheWord", "12 + 3\x1b[1;5D\x1b[1;5D", "|12 + 3"},
        Edit{"CtrlRightToTheEndOfAWord", "12 34" + home + "\x1b[1;5C", "12| 34"},
        Edit{"RxvtCtrlArrows",
             "12 34\x1bOd"
             "5" +
                 home +
                 "\x1bOc"
                 "6",
             "126| 534"},
        Edit{"CtrlDDeletesUnderTheCursor", "123" + left + left + "\x04", "1|3"},
        Edit{"CtrlDOnAnEmptyLineEndsIt", "\x04", "|", Issue::fin},
        Edit{"CtrlDAfterErasingEndsIt", "1\x7f\x04", "|", Issue::fin},
        Edit{"Enter", "12\r", "12|", Issue::validee}, Edit{"CtrlJ", "12\n", "12|", Issue::validee},
        Edit{"KeypadEnter", "12\x1bOM", "12|", Issue::validee},
        Edit{"KeypadCharacters", "\x1bOm\x1bOq\x1bOn\x1bOu\x1bOk", "-1.5+|"},
        Edit{"CtrlL", "12\x0c", "12|", Issue::effacer_ecran},
        Edit{"WideAndAccentedCharacters", "\xc3\xa9" + han + left + "1",
             "\xc3\xa9"
             "1|" +
                 han},
        Edit{"CombiningAccentIsNotTyped",
             "e\xcc\x81"
             "1",
             "e1|"},
        Edit{"OtherControlKeysDoNothing",
             "1\x18\x0f\x12\x16\x13\x11"
             "2",
             "12|"},
        // GNU readline's keys: Alt with a key, Ctrl-Y, Ctrl-T, Ctrl-_.
        Edit{"AltBMovesBackOverAWord",
             "1234 56\x1b"
             "b\x7f",
             "1234|56"},
        Edit{"AltWithShiftTheSame",
             "12 34\x1b"
             "B9",
             "12 9|34"},
        Edit{"AltFMovesToAWordsEnd",
             "12 34" + home +
                 "\x1b"
                 "f" +
                 del,
             "12|34"},
        Edit{"AltDErasesTheWordAfter",
             "12 34" + home +
                 "\x1b"
                 "d",
             "| 34"},
        Edit{"AltBackspaceErasesTheWordBefore",
             "78 12\x1b\x7f\x7f"
             "5",
             "785|"},
        Edit{"AltCtrlHErasesTheWordBefore", "78 12\x1b\x08", "78 |"},
        Edit{"CtrlYPutsBackWhatCtrlUTook",
             "1234\x15"
             "5\x19",
             "51234|"},
        Edit{"CtrlYPutsBackTheLastErasureAgain", "12 34\x17\x19\x19", "12 3434|"},
        Edit{"CtrlYAfterCtrlKAndAltD",
             "12 34" + home +
                 "\x1b"
                 "d" +
                 end + "\x19",
             " 3412|"},
        Edit{"CtrlYAfterEscape", "12\x1b" + std::string("\x19"), "12|"},
        Edit{"CtrlYWithNothingErasedDoesNothing", "12\x19", "12|"},
        Edit{"BackspaceLeavesNothingForCtrlY", "12\x7f\x19", "1|"},
        Edit{"CtrlTSwapsTheLastTwoAtTheEnd", "12\x14", "21|"},
        Edit{"CtrlTSwapsAroundTheCursorAndMovesOn", "123" + left + "\x14", "132|"},
        Edit{"CtrlTAtTheStartDoesNothing", "12" + home + "\x14", "|12"},
        Edit{"CtrlTOnOneCharacterDoesNothing", "1\x14", "1|"},
        Edit{"CtrlUnderscoreUndoesAnErasure", "1234\x15\x1f", "1234|"},
        Edit{"CtrlUnderscoreUndoesOneChangeAtATime", "12" + left + "3\x7f\x1f", "13|2"},
        Edit{"CtrlUnderscoreUndoesBackToTheEmptyLine", "12" + left + "3\x7f\x1f\x1f\x1f\x1f", "|"},
        Edit{"CtrlUnderscoreUndoesCtrlTAndCtrlY", "12\x14\x1f\x15\x19\x1f", "|"},
        Edit{"CharactersTypedInARowAreOneChange", "1234\x1f", "|"},
        Edit{"OtherSequencesDoNothing",
             "1\x1b[A\x1b[B\x1b[15~\x1bOP\x1b[5~\x1b[2~\x1b[1;2D\x1b[M !!\x1b[[E2", "12|"},
        Edit{"AnAnswerOfTheTerminalDoesNothing",
             "1\x1b[12;1R"
             "2",
             "12|"},
        Edit{"Latin1BytesInUtf8TypeNothing",
             "1\xe9\xe9\xe9"
             "2",
             "12|"},
        Edit{"UnreadableByteDoesNothing",
             "1\xff"
             "2",
             "12|"}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<Cellule> cells(const std::string &text)
{
    return cellules(text.c_str(), utf8());
}

// Where a cell goes, as terminals wrap: a wide character that would not fit
// starts the next row; the cursor after a full row starts one too.
struct Layout {
    const char *name;
    std::string text;
    int columns;
    // Counted in cells, from 0; the number of cells itself asks where the cursor stands after the
    // text.
    size_t cell;
    Place expected;
};

void PrintTo(const Layout &l, std::ostream *os)
{
    *os << l.name;
}

class LayoutTest : public LineEditor, public testing::WithParamInterface<Layout>
{
};

// Asked twice: of the free function, which works from the cells alone, and of a Disposition, which
// keeps its layout between calls. The random test below takes the free function as its reference,
// so it is held to fixed places here.
TEST_P(LayoutTest, PutsTheCellWhereTheTerminalDoes)
{
    const Layout &l = GetParam();
    const Place p = ou_va(cells(l.text), l.cell, l.columns);
    EXPECT_EQ(p.rangee, l.expected.rangee);
    EXPECT_EQ(p.colonne, l.expected.colonne);
    Disposition kept;
    kept.changer(0, l.columns);
    const Place q = kept.ou_va(cells(l.text), l.cell);
    EXPECT_EQ(q.rangee, l.expected.rangee) << "kept from key to key";
    EXPECT_EQ(q.colonne, l.expected.colonne) << "kept from key to key";
}

// At four columns "abc" leaves one free, too few for a wide character, which goes to {1, 0} and
// puts the d after it at {1, 2}. The cells of "abcd" fill the row, so the cursor after them is at
// {1, 0}, not {0, 4}. At one column a wide character still gets a row of its own, so the second
// one is at {1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cells, LayoutTest,
    testing::Values(Layout{"FirstRow", "abcd", 4, 3, {0, 3}},
                    Layout{"CursorAfterAFullRow", "abcd", 4, 4, {1, 0}},
                    Layout{"CursorAfterARowNotFull", "abc", 4, 3, {0, 3}},
                    Layout{"SecondRow", "abcdef", 4, 5, {1, 1}},
                    Layout{"WideCharacterThatFits", "ab" + han, 4, 2, {0, 2}},
                    Layout{"WideCharacterAtTheLastColumn", "abc" + han, 4, 3, {1, 0}},
                    Layout{"AfterAWideCharacterPushedOn", "abc" + han + "d", 4, 4, {1, 2}},
                    Layout{"CursorAfterAWideCharacterInTheLastColumns", "ab" + han, 4, 3, {1, 0}},
                    Layout{"WiderThanTheTerminal", han + han, 1, 1, {1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Random lines, edited at random places: the layout kept from one change to
// the next is always the one made afresh.
TEST_F(LineEditor, KeptLayoutIsTheFreshOneAfterEveryChange)
{
    // The seed is fixed and the numbers are cut down with %, since the engine's sequence is set by
    // the standard while the distributions' results are not: a failing trial comes back the same
    // everywhere.
    std::mt19937 random(41);
    const std::vector<Cellule> pool = cells("1a " + han + "\xc3\xa9");
    for (int trial = 0; trial < 200; ++trial) {
        const int columns = 1 + static_cast<int>(random() % 12);
        std::vector<Cellule> line;
        Disposition kept;
        kept.changer(0, columns);
        for (int change = 0; change < 40; ++change) {
            // The place may be the end of the line, where a cell can be inserted but not erased;
            // the test of `at` below sends that case to the insertion.
            const size_t at = line.empty() ? 0 : random() % (line.size() + 1);
            size_t from = at;
            if (random() % 3 == 0 && at < line.size())
                line.erase(line.begin() + static_cast<long>(at));
            else
                line.insert(line.begin() + static_cast<long>(at), pool[random() % pool.size()]);
            if (random() % 5 == 0)
                from = 0; // as after a resize
            // After the edit and before the next ou_va(): what was kept from this cell on no
            // longer fits the line.
            kept.changer(from, columns);
            for (size_t cell = 0; cell <= line.size(); ++cell) {
                const Place a = kept.ou_va(line, cell), b = ou_va(line, cell, columns);
                ASSERT_TRUE(a.rangee == b.rangee && a.colonne == b.colonne)
                    << "trial " << trial << ", change " << change << ", cell " << cell << ": kept "
                    << a.rangee << "," << a.colonne << ", fresh " << b.rangee << "," << b.colonne;
            }
        }
    }
}

// The rows that `line` (prompt included) takes at `columns`, as the test
// wraps them itself, and the cursor's row and column.
struct Wrapped {
    std::vector<std::string> rows;
    int row = 0, column = 0;
};

// Goes through the cells with a count of the columns used and starts a row when the next one would
// not fit. It calls neither ou_va() nor Disposition, so it can disagree with them.
Wrapped wrap(const std::vector<Cellule> &line, size_t cursor, int columns)
{
    Wrapped w;
    w.rows.emplace_back();
    int used = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        // The step past the last cell stands for the cursor, which needs one column: after four
        // narrow cells at four columns, 4 + 1 > 4 starts a new row and the cursor is at its column
        // 0.
        const int width = i < line.size() ? line[i].largeur : 1;
        // Without used > 0, a character wider than the terminal would leave an empty row before
        // it.
        if (used + width > columns && used > 0) {
            w.rows.emplace_back();
            used = 0;
        }
        // Noted after the row is chosen and before the cell takes its columns, so that the cursor
        // stands on the cell, not after it.
        if (i == cursor) {
            w.row = static_cast<int>(w.rows.size()) - 1;
            w.column = used;
        }
        if (i == line.size())
            break;
        Ligne one;
        one.cellules = {line[i]};
        w.rows.back() += texte_saisi(one, utf8());
        used += width;
    }
    // A blank row gives npos, and npos + 1 is 0, so the row is erased whole.
    for (std::string &row : w.rows) // as the screen's rows are read
        row.erase(row.find_last_not_of(' ') + 1);
    return w;
}

// After each step of random editing, what the terminal shows (libvterm, from
// a blank screen) is a window of the line's rows that holds the cursor,
// every row as the line has it, and the cursor where the line has it.
TEST_F(LineEditor, ScreenShowsAWindowOfTheLineAfterEveryKey)
{
    std::mt19937 random(7);
    const std::vector<std::string> typing = {"1",  "2", " ",    han, "\xc3\xa9", left,   right,
                                             home, end, "\x7f", del, "\x0b",     "\x17", "9999999"};
    for (int trial = 0; trial < 60; ++trial) {
        // 3 to 20 columns and 1 to 5 rows: the nine cells of the prompt alone overflow the
        // smallest screen.
        const int columns = 3 + static_cast<int>(random() % 18),
                  rows = 1 + static_cast<int>(random() % 5);
        Ligne line;
        line.cellules = cells("Calcul : ");
        line.debut = line.curseur = line.cellules.size();
        Ecran screen(utf8());
        // Everything written since the start is kept, because screen_after() replays it on a blank
        // screen at each step.
        std::string bytes = screen.dessiner(line.cellules, 0, line.curseur, columns, rows);
        std::string typed;
        for (int step = 0; step < 30; ++step) {
            // A few keys at a time, as a paste or a fast typist sends them.
            size_t from = line.cellules.size();
            // One to three entries are drawn in one go, from the lowest cell that any of their
            // keys changed. If one changes the line from cell 12 and the next from cell 9, the
            // drawing must begin at 9.
            for (unsigned n = 1 + random() % 3; n > 0; --n) {
                std::string key = typing[random() % typing.size()];
                if (random() % 4 != 0 && key.size() > 1 && key[0] == '\x1b')
                    key = std::to_string(random() % 10); // mostly typing
                typed += key;
                for (const Touche &t : keys(key))
                    from = std::min(from, editer(line, t, utf8()).depuis);
            }
            bytes += screen.dessiner(line.cellules, from, line.curseur, columns, rows);
            const Screen shown =
                screen_after(bytes, static_cast<size_t>(columns), static_cast<size_t>(rows));
            const Wrapped expected = wrap(line.cellules, line.curseur, columns);
            // Which part of the line is in view is left to Ecran: the top row is worked out from
            // the cursor. With the cursor in the line's row 4 and on the screen's row 1, the
            // window must begin at row 3.
            const int top = expected.row - shown.row;
            std::vector<std::string> window;
            // Rows past the line's end must be blank on the screen. The test of r also keeps a
            // negative top from indexing the vector before the assertion reports it.
            for (int r = top; r < top + rows; ++r)
                window.push_back(r >= 0 && r < static_cast<int>(expected.rows.size())
                                     ? expected.rows[static_cast<size_t>(r)]
                                     : "");
            ASSERT_TRUE(top >= 0 && shown.rows == window && shown.column == expected.column)
                << columns << "x" << rows << ", keys " << testing::PrintToString(typed)
                << "\nshown: " << testing::PrintToString(shown.rows) << " cursor " << shown.row
                << "," << shown.column << "\nline's rows " << top
                << " on: " << testing::PrintToString(window) << " cursor " << expected.row << ","
                << expected.column;
        }
    }
}

// What a key costs on the screen: typed at the end, the character alone; a
// move, a move; an erasing at the end, the erasing.
struct Cost {
    const char *name;
    std::string before; // typed first
    std::string key;
    std::string bytes; // what drawing the key writes
    int columns = 20;
};

void PrintTo(const Cost &c, std::ostream *os)
{
    *os << c.name;
}

class CostTest : public LineEditor, public testing::WithParamInterface<Cost>
{
};

// Draws three times: the prompt, then `before`, then the key. What Ecran writes depends on what it
// has drawn already, so the first two calls set the scene and the bytes of the last are compared.
TEST_P(CostTest, WritesOnlyWhatChanges)
{
    Ligne line;
    line.cellules = cells("> ");
    line.debut = line.curseur = line.cellules.size();
    Ecran screen(utf8());
    screen.dessiner(line.cellules, 0, line.curseur, GetParam().columns, 5);
    size_t from = line.cellules.size();
    for (const Touche &t : keys(GetParam().before))
        from = std::min(from, editer(line, t, utf8()).depuis);
    screen.dessiner(line.cellules, from, line.curseur, GetParam().columns, 5);
    // Begins again, for the changes so far are on the screen: keeping the old value would draw
    // them a second time.
    from = line.cellules.size();
    for (const Touche &t : keys(GetParam().key))
        from = std::min(from, editer(line, t, utf8()).depuis);
    EXPECT_EQ(screen.dessiner(line.cellules, from, line.curseur, GetParam().columns, 5),
              GetParam().bytes);
}

// At 5 columns the prompt and 123 fill the first row and 456 goes on the second. Home then has to
// move from column 3 there to column 2 above: \x1b[A and one \b. Ctrl-U makes the same move,
// erases to the row's end, goes down to erase the second row and comes back up, two columns to the
// right. InsertedRewritesTheRest draws both keys at once: \b onto the 2, then 32, then \b back
// onto the 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, CostTest,
    testing::Values(Cost{"TypedAtTheEnd", "12", "3", "3"},
                    // The row after a full one made by writing into it.
                    Cost{"TypedAtTheMargin", "12", "3", "3 \r", 5},
                    Cost{"TypedAfterTheMargin", "123", "4", "4", 5}, Cost{"Left", "12", left, "\b"},
                    Cost{"Home", "1234567", home, "\x1b[7D"},
                    Cost{"HomeFromTheNextRow", "123456", home, "\x1b[A\b", 5},
                    Cost{"BackspaceAtTheEnd", "12", "\x7f", "\b\x1b[K"},
                    Cost{"InsertedRewritesTheRest", "12", left + "3", "\b32\b"},
                    Cost{"ErasedOverTwoRows", "123456", "\x15",
                         "\x1b[A\b\x1b[K\x1b[B\r\x1b[K\x1b[A\x1b[2C", 5},
                    Cost{"NothingChanged", "12", "\x13", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// differing(DIFFERS): DIFFERS run on every Unicode scalar value; how many
// differ, and what DIFFERS said of the first (it says nothing of a match).
template <class Differs>
static std::pair<int, std::string> differing(Differs differs)
{
    int count = 0;
    std::string first;
    for (char32_t v = 1; v <= 0x10ffff; ++v) {
        if (v >= 0xd800 && v <= 0xdfff)
            continue;
        const std::string said = differs(static_cast<wchar_t>(v));
        // count++ runs only when something was said, and gives the old count: the first difference
        // gets past this line to be written down, later ones are counted and passed over.
        if (said.empty() || count++ != 0)
            continue;
        std::ostringstream at;
        at << "U+" << std::hex << std::uppercase << static_cast<unsigned long>(v) << ": " << said;
        first = at.str();
    }
    return {count, first};
}

// UTF-8 is read and written by the program, with no locale file, as the C
// library does it in C.UTF-8: every character's bytes, both ways.
TEST_F(LineEditor, Utf8BytesAreTheCLibrarys)
{
    const auto [differences, first] = differing([](wchar_t c) {
        char ours[MB_LEN_MAX], theirs[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = utf8().encoder(c, ours), m = std::wcrtomb(theirs, c, &state);
        wchar_t back = 0;
        // In this order: the lengths, so that n bytes can be compared, then the bytes, then
        // reading them back, which must use up n bytes and give the same character.
        if (n == m && std::equal(ours, ours + n, theirs) && utf8().decoder(ours, n, back) == n &&
            back == c)
            return std::string();
        return std::to_string(n) + " bytes, the C library's " + std::to_string(m);
    });
    EXPECT_EQ(differences, 0) << "the first: " << first;
}

// The table of columns is the C library's, read from the glibc it was made
// from (its first lines name it): every character's columns, an unassigned
// code point taking one where the C library says none. Another glibc knows
// another Unicode: there cmake/largeurs.sh makes the table anew.
TEST_F(LineEditor, ColumnsAreTheCLibrarysItWasMadeFrom)
{
    const std::string table = read_file(MORVATEL_SOURCE_DIR "/src/largeurs.inc");
    // The parentheses make the match exact: without them a version would be found inside a longer
    // one that begins with it.
    const std::string here = std::string("(") + gnu_get_libc_version() + ")";
    if (table.substr(0, table.find("\n{")).find(here) == std::string::npos)
        GTEST_SKIP() << "src/largeurs.inc was made from another glibc than this one " << here
                     << ": " << table.substr(0, table.find("\n{"));
    const auto [differences, first] = differing([](wchar_t c) {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        // wcwidth() gives -1 both for a control character and for a code point it does not know:
        // 0x7f must stay -1, an unassigned one becomes 1.
        const int expected = wcwidth(c) >= 0 ? wcwidth(c) : control ? -1 : 1;
        if (utf8().chasse(c) == expected)
            return std::string();
        return "columns " + std::to_string(utf8().chasse(c)) + ", the C library's " +
               std::to_string(wcwidth(c));
    });
    EXPECT_EQ(differences, 0) << "the first: " << first;
}

// What is not UTF-8 is no character, and a character cut short is waited for.
struct Bytes {
    const char *name;
    std::string bytes;
    size_t said; // as mbrtowc() says it
};

void PrintTo(const Bytes &b, std::ostream *os)
{
    *os << b.name;
}

class DecodingTest : public testing::TestWithParam<Bytes>
{
};

TEST_P(DecodingTest, SaysWhatMbrtowcSays)
{
    wchar_t c = 0;
    EXPECT_EQ(utf8().decoder(GetParam().bytes.data(), GetParam().bytes.size(), c), GetParam().said);
}

// The two errors of mbrtowc(): bytes that cannot become a character, and a beginning that more
// bytes may complete.
constexpr size_t none = static_cast<size_t>(-1), more = static_cast<size_t>(-2);
// The overlong forms spell a zero in more bytes than it needs; Surrogate spells U+D800 and
// PastTheLast U+110000, one past the range. CutShort is the first two bytes of a character of
// three, so it is not an error yet.
INSTANTIATE_TEST_SUITE_P(Sequences, DecodingTest,
                         testing::Values(Bytes{"Ascii", "7", 1}, Bytes{"TwoBytes", "\xc3\xa9", 2},
                                         Bytes{"FourBytes", "\xf0\x9f\x98\x80", 4},
                                         Bytes{"CutShort", "\xe6\xbc", more},
                                         Bytes{"LoneContinuation", "\x80", none},
                                         Bytes{"OverlongTwo", "\xc0\x80", none},
                                         Bytes{"OverlongThree", "\xe0\x80\x80", none},
                                         Bytes{"OverlongFour", "\xf0\x80\x80\x80", none},
                                         Bytes{"Surrogate", "\xed\xa0\x80", none},
                                         Bytes{"PastTheLast", "\xf4\x90\x80\x80", none},
                                         Bytes{"NoLeadByte", "\xf5\x80\x80\x80", none},
                                         Bytes{"LeadByteWhereAContinuationIsDue", "\xc3\xc3", none},
                                         Bytes{"Latin1LettersAreNoCharacter", "\xe9\xe9\xe9", none},
                                         Bytes{"ContinuationMissing",
                                               "\xc3"
                                               "A",
                                               none}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
