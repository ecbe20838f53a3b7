// Random input through pipes, hundreds of runs: the program always ends, on
// its own, with a sentence or a message, and its numbers are the C
// library's. A binary of its own, as its runs take minutes under emulation.
#include "dialogue.h"
#include "program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>

namespace
{

// Whatever arrives on standard input, the program ends on its own with a
// sentence and status 0, or with one of its messages and status 1.
TEST(RandomInput, AlwaysEndsWithASentenceOrAMessage)
{
    const std::string pieces[] = {"0",
                                  "1",
                                  "7",
                                  "9",
                                  "-",
                                  "+",
                                  ".",
                                  ",",
                                  "e",
                                  "E",
                                  " ",
                                  "\t",
                                  "\n",
                                  "\r",
                                  std::string(1, '\0'),
                                  "\xff",
                                  "\xc3",
                                  "\x80",
                                  "\xe2\x82\xac",
                                  "x",
                                  "inf",
                                  "nan",
                                  "0x1p3",
                                  "1e38",
                                  "1e-45"};
    std::mt19937 random(20261215); // fixed, so that a failure can be replayed
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 12), run_length(50, 3000), one_in(0, 9);
    const std::string &wait = linux_platform.wait_message;

    for (int i = 0; i < 300; ++i) {
        std::string typed;
        for (int n = count(random); n > 0; --n) {
            const std::string &p = pieces[piece(random)];
            for (int r = one_in(random) == 0 ? run_length(random) : 1; r > 0; --r)
                typed += p;
        }
        SCOPED_TRACE("typed: " + testing::PrintToString(typed));
        const Outcome run = run_piped(morvatel(), typed);

        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        ASSERT_EQ(run.out.compare(0, head.size(), head), 0) << run.out;
        ASSERT_GE(run.out.size(), head.size() + wait.size());
        EXPECT_EQ(run.out.substr(run.out.size() - wait.size()), wait);
        const bool sentence = run.out.find("La morvatel de ") != std::string::npos;
        if (WEXITSTATUS(run.status) == 0) {
            EXPECT_TRUE(sentence) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(WEXITSTATUS(run.status), 1);
            EXPECT_FALSE(sentence) << run.out;
            EXPECT_TRUE(run.err == no_number || run.err == too_large) << run.err;
        }
    }
}

// Numbers of every size, typed with 1 to 9 significant digits, in plain or
// exponent notation: the sentence must be the one this test computes with
// its own machine's C library (strtof, the root in double precision, %g),
// whatever machine the program was built for and however its processor
// does floating point (the 32-bit ARM program does it in software).
TEST(RandomInput, NumbersGiveTheReferenceSentence)
{
    std::mt19937 random(20261216); // fixed, so that a failure can be replayed
    std::uniform_int_distribution<int> digits(1, 9), exponent(-30, 30);
    std::uniform_real_distribution<double> mantissa(1, 10);
    for (int i = 0; i < 200; ++i) {
        char typed[64], sentence[128];
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        std::snprintf(typed, sizeof typed, i % 2 ? "%.*e\n" : "%.*g\n", digits(random) - i % 2,
                      value);
        const float number = std::strtof(typed, nullptr);
        std::snprintf(sentence, sizeof sentence, "La morvatel de %g est %g.",
                      static_cast<double>(number), std::sqrt(static_cast<double>(number)));
        SCOPED_TRACE(std::string("typed: ") + typed);

        const Outcome run = run_piped(morvatel(), typed);
        ASSERT_EQ(run.out, expected_output(linux_platform, {"", typed, sentence, ""}));
        ASSERT_EQ(run.status, 0) << run.err;
    }
}

} // namespace
