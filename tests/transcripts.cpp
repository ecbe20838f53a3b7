// Whole dialogues through pipes: what is typed, and every byte that comes back.
#include "program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace
{

const std::string banner = "\t\t\t\t********** Morvatel ********** \n\n";
const std::string prompt = "Calcul de la morvatel de : ";
const std::string wait_message = "Appuyez sur une touche pour continuer...\n";

const std::string no_number = "Erreur : aucun nombre saisi.\n";
const std::string too_large = "Erreur : nombre trop grand en valeur absolue.\n";

struct Transcript {
    const char *name;
    std::string typed;
    std::string sentence; // empty when the program must refuse the input
    std::string error;    // what standard error must hold
};

// Piped input is not echoed, so the prompt's line ends where the program ends it.
std::string expected_output(const Transcript &t)
{
    std::string out = banner + prompt + "\n";
    if (!t.sentence.empty())
        out += t.sentence + "\n";
    return out + wait_message;
}

const Transcript transcripts[] = {
    {"WholeRoot", "9\n", "La morvatel de 9 est 3.", ""},
    {"IrrationalRootHasSixDigits", "2\n", "La morvatel de 2 est 1.41421.", ""},
    {"Zero", "0\n", "La morvatel de 0 est 0.", ""},
    {"Fraction", "0.25\n", "La morvatel de 0.25 est 0.5.", ""},
    {"FloatRoundingIsHidden", "0.1\n", "La morvatel de 0.1 est 0.316228.", ""},
    {"SinglePrecisionRoundsTo4", "3.999999\n", "La morvatel de 4 est 2.", ""},
    {"SignAndExponent", "+5e-1\n", "La morvatel de 0.5 est 0.707107.", ""},
    {"CommaEndsTheNumber", "2,5\n", "La morvatel de 2 est 1.41421.", ""},
    {"LeadingBlanksAndTabs", "   \t16\n", "La morvatel de 16 est 4.", ""},
    {"BlankLinesBeforeTheNumber", "\n\n  \n16\n", "La morvatel de 16 est 4.", ""},
    {"SmallNumberInExponentNotation", "1e-6\n", "La morvatel de 1e-06 est 0.001.", ""},
    {"NegativeNumberHasNoRoot", "-4\n", "La morvatel de -4 est -nan.", ""},
    {"TextAfterTheNumberIsIgnored", "25 et des poussieres\nencore\n", "La morvatel de 25 est 5.",
     ""},
    {"NoLineEndAtTheEnd", "36", "La morvatel de 36 est 6.", ""},
    {"CarriageReturnAfterTheNumber", "49\r\n", "La morvatel de 49 est 7.", ""},
    {"LargeNumberInExponentNotation", "1234567\n", "La morvatel de 1.23457e+06 est 1111.11.", ""},
    {"LargestFloat", "3.4028234e38\n", "La morvatel de 3.40282e+38 est 1.84467e+19.", ""},
    {"UnderflowGivesZero", "1e-50\n", "La morvatel de 0 est 0.", ""},
    {"NegativeZero", "-0\n", "La morvatel de -0 est -0.", ""},
    {"LeadingPoint", ".5\n", "La morvatel de 0.5 est 0.707107.", ""},
    {"ManyLeadingZeros", "0000000000000000000000000000081\n", "La morvatel de 81 est 9.", ""},
    // The stream's own refusals: the program reports them instead of
    // inventing a number the user never typed.
    {"EmptyInput", "", "", no_number},
    {"OnlyBlankLines", "\n\n\n", "", no_number},
    {"Letters", "abc\n", "", no_number},
    {"CommaFirst", ",5\n", "", no_number},
    {"SignAlone", "-\n", "", no_number},
    {"IncompleteExponent", "1e\n", "", no_number},
    {"InfinityIsNotANumberHere", "inf\n", "", no_number},
    {"NotANumberIsNotANumberHere", "nan\n", "", no_number},
    {"TooLarge", "1e39\n", "", too_large},
    {"TooLargeNegative", "-1e39\n", "", too_large},
    {"TooManyDigits", std::string(400, '9') + "\n", "", too_large},
};

class TranscriptTest : public testing::TestWithParam<Transcript>
{
};

TEST_P(TranscriptTest, GivesExactlyTheseBytesAndStatus)
{
    const Transcript &t = GetParam();
    const Outcome run = run_piped({MORVATEL_EXE}, t.typed);

    EXPECT_EQ(run.out, expected_output(t));
    EXPECT_EQ(run.err, t.error);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), t.error.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Linux, TranscriptTest, testing::ValuesIn(transcripts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Arguments, AreIgnored)
{
    const Outcome run = run_piped({MORVATEL_EXE, "--help", "-x", "4"}, "9\n");
    EXPECT_EQ(run.out, expected_output(transcripts[0]));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(UnwritableOutput, EndsWithAMessageAndStatus1)
{
    for (const Output output : {Output::full_disk, Output::closed}) {
        const Outcome run = run_piped({MORVATEL_EXE}, "9\n", output);
        EXPECT_EQ(run.err, "Erreur : sortie standard inutilisable.\n");
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
    }
}

} // namespace
