// The cursor's question alone, with no terminal and no clock: when answers
// are awaited and until when, the rows that a resize's answer gives, who
// keeps the rows before any terminal has told, and the bytes that erase the
// line before it is drawn anew.
#include "question.h"
#include "redessin.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Each question awaits one answer until it comes; the last one asked sets
// how long those still on their way are waited for.
TEST(Question, AwaitsEachAnswerUntilTheLastQuestionsTimeIsOver)
{
    Question question;
    EXPECT_FALSE(question.attendue());
    EXPECT_FALSE(question.muette()) << "never asked";
    EXPECT_EQ(question.jusqua(attente::reponse), std::nullopt) << "nothing awaited";
    question.posee(1000);
    question.posee(1500);
    EXPECT_TRUE(question.muette());
    EXPECT_EQ(question.attendues(), 2);
    EXPECT_EQ(question.jusqua(attente::reponse), 1500 + attente::reponse);
    question.repondue();
    EXPECT_TRUE(question.attendue());
    EXPECT_FALSE(question.muette()) << "it has answered once";
    question.repondue();
    question.repondue(); // one answer too many: a late one, counted once
    EXPECT_EQ(question.attendues(), 0);
    EXPECT_EQ(question.jusqua(attente::a_la_fin), std::nullopt);
    EXPECT_LE(attente::reponse, attente::a_la_fin) << "the end waits no less than a signal";
}

// After a resize, the rows between the prompt's and the cursor's, by where
// the terminal says its cursor is: 27 cells of prompt and `line` more, the
// cursor at the end, from 80 columns to `after`.
struct Resize {
    const char *name;
    size_t line;
    int after;
    std::optional<int> column; // from 0, as the terminal answered; nothing if it did not
    bool kept_before;          // what the terminal did the last time it could be told
    int rows;
    bool kept_after;
};

void PrintTo(const Resize &r, std::ostream *os)
{
    *os << r.name;
}

class ResizeRowsTest : public testing::TestWithParam<Resize>
{
};

TEST_P(ResizeRowsTest, FollowTheTerminalsAnswer)
{
    const Resize &r = GetParam();
    Etendue shown;
    shown.cellules.assign(27 + r.line, Cellule{L'1', 1});
    shown.curseur = shown.cellules.size();
    bool kept = r.kept_before;
    EXPECT_EQ(rangees_au_dessus(shown, 80, r.after, r.column, kept), r.rows);
    EXPECT_EQ(kept, r.kept_after);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResizeRowsTest,
    testing::Values(
        // 99 cells: (1,19) at 80 columns; at 50, (1,49) kept, (1,49) rewrapped.
        Resize{"SameRowBothWays", 72, 50, std::nullopt, false, 1, false},
        // 110 cells at 45: kept at (1,30), rewrapped at (2,20).
        Resize{"KeptItsRows", 83, 45, 30, false, 1, true},
        Resize{"Rewrapped", 83, 45, 20, true, 2, false},
        Resize{"NoAnswerIsTakenAsKept", 83, 45, std::nullopt, false, 1, false},
        // 120 cells at 40: rewrapped, the cursor in the first column of a
        // fourth row (answered as column 1), or held at the end of the third.
        Resize{"RewrappedToTheFirstColumn", 93, 40, 0, true, 3, false},
        Resize{"RewrappedAndHeldAtTheMargin", 93, 40, 40, true, 2, false},
        Resize{"KeptAndClampedToTheMargin", 93, 40, 39, false, 1, true},
        // 99 cells at 40: both kinds put the cursor in column 19: as last time.
        Resize{"UntoldAsLastTimeKept", 72, 40, 19, true, 1, true},
        Resize{"UntoldAsLastTimeRewrapped", 72, 40, 19, false, 2, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Who keeps the rows before any terminal has told: xterm, known from the
// variable it sets, unless a multiplexer started in it says it is there.
struct Environment {
    const char *name;
    std::vector<std::pair<const char *, const char *>> set;
    bool xterm;
};

void PrintTo(const Environment &e, std::ostream *os)
{
    *os << e.name;
}

class XtermTest : public testing::TestWithParam<Environment>
{
};

TEST_P(XtermTest, IsKnownFromTheEnvironment)
{
    const char *const names[] = {"XTERM_VERSION", "TMUX", "STY"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *name : names) {
        if (const char *value = std::getenv(name))
            saved.emplace_back(name, value);
        unsetenv(name);
    }
    for (const auto &[name, value] : GetParam().set)
        setenv(name, value, 1);
    const bool xterm = sous_xterm();
    for (const char *name : names)
        unsetenv(name);
    for (const auto &[name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(xterm, GetParam().xterm);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, XtermTest,
    testing::Values(Environment{"Xterm", {{"XTERM_VERSION", "XTerm(379)"}}, true},
                    Environment{"Neither", {}, false},
                    Environment{"TmuxInXterm",
                                {{"XTERM_VERSION", "XTerm(379)"}, {"TMUX", "/tmp/t,1,0"}},
                                false},
                    Environment{"ScreenInXterm",
                                {{"XTERM_VERSION", "XTerm(379)"}, {"STY", "1234.pts-0.host"}},
                                false},
                    Environment{"ScreenAlone", {{"STY", "1234.pts-0.host"}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The rows erased from the prompt's to the line's last, one by one, and the
// cursor back where the prompt starts.
struct Erasing {
    const char *name;
    int above, last;
    std::string bytes;
};

void PrintTo(const Erasing &e, std::ostream *os)
{
    *os << e.name;
}

class ErasingTest : public testing::TestWithParam<Erasing>
{
};

TEST_P(ErasingTest, ErasesEveryRowAndComesBackToThePrompt)
{
    EXPECT_EQ(effacement(GetParam().above, GetParam().last), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, ErasingTest,
                         testing::Values(Erasing{"OneRow", 0, 0,
                                                 "\r\x1b"
                                                 "7\x1b[K\x1b"
                                                 "8"},
                                         Erasing{"CursorOnTheSecondRow", 1, 1,
                                                 "\x1b[A\r\x1b"
                                                 "7\x1b[K\x1b[B\x1b[K\x1b"
                                                 "8"},
                                         Erasing{"CursorOnTheThirdOfFour", 2, 3,
                                                 "\x1b[2A\r\x1b"
                                                 "7\x1b[K\x1b[B\x1b[K\x1b[B\x1b[K\x1b[B\x1b[K\x1b"
                                                 "8"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
