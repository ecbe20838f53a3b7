// The dialogue as each platform writes it through pipes: the table of
// transcripts that the Linux and the Windows tests share, and the help.
#pragma once

#include "program.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

// What the same dialogue looks like on each platform: Windows has its own
// line ends and its command processor's own wait message, here in French as
// a French Windows writes it, to which wine's cmd.exe adds no line end when
// input has ended.
struct Platform {
    std::string name;
    std::vector<std::string> argv; // what starts the program
    std::string skip;              // why this platform cannot be tried here
    std::string line_end;
    std::string wait_message;
};

inline const Platform linux_platform{linux_build().name, linux_build().argv, "", "\n",
                                     "Appuyez sur une touche pour continuer...\n"};

inline const Platform windows_x86{"windows-x86", windows_command(), WINDOWS_X86_SKIP, "\r\n",
                                  "Appuyez sur une touche pour continuer... "};

// The banner, an empty line, then the prompt, whose line the program ends.
inline const std::string head =
    "\t\t\t\t********** Morvatel ********** \n\nCalcul de la morvatel de : \n";
inline const std::string no_number = "Erreur : aucun nombre saisi.\n";
inline const std::string too_large = "Erreur : nombre trop grand en valeur absolue.\n";

struct Transcript {
    const char *name;
    std::string typed;
    std::string sentence; // empty when the program must refuse the input
    std::string error;    // what standard error must hold
    // Where a platform writes a number its own way: the sentence there.
    std::map<std::string, std::string> sentence_on = {};
};

inline std::string with_line_ends(std::string text, const std::string &line_end)
{
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += line_end.size())
        text.replace(at, 1, line_end);
    return text;
}

// Piped input is not echoed, so the prompt's line ends where the program ends it.
inline std::string expected_output(const Platform &p, const Transcript &t)
{
    const auto own = t.sentence_on.find(p.name);
    const std::string &sentence = own != t.sentence_on.end() ? own->second : t.sentence;
    std::string out = head;
    if (!sentence.empty())
        out += sentence + "\n";
    return with_line_ends(out, p.line_end) + p.wait_message;
}

inline const Transcript transcripts[] = {
    {"WholeRoot", "9\n", "La morvatel de 9 est 3.", ""},
    {"IrrationalRootHasSixDigits", "2\n", "La morvatel de 2 est 1.41421.", ""},
    {"Zero", "0\n", "La morvatel de 0 est 0.", ""},
    {"Fraction", "0.25\n", "La morvatel de 0.25 est 0.5.", ""},
    {"FloatRoundingIsHidden", "0.1\n", "La morvatel de 0.1 est 0.316228.", ""},
    // The root is taken in double precision: in single precision these two
    // would end in 9.8995 and 11.6189.
    {"RootInDoublePrecision", "98\n", "La morvatel de 98 est 9.89949.", ""},
    {"RootInDoublePrecisionRoundsDown", "135\n", "La morvatel de 135 est 11.619.", ""},
    {"SinglePrecisionRoundsTo4", "3.999999\n", "La morvatel de 4 est 2.", ""},
    {"SignAndExponent", "+5e-1\n", "La morvatel de 0.5 est 0.707107.", ""},
    {"CommaEndsTheNumber", "2,5\n", "La morvatel de 2 est 1.41421.", ""},
    {"LeadingBlanksAndTabs", "   \t16\n", "La morvatel de 16 est 4.", ""},
    {"BlankLinesBeforeTheNumber", "\n\n  \n16\n", "La morvatel de 16 est 4.", ""},
    {"SmallNumberInExponentNotation", "1e-6\n", "La morvatel de 1e-06 est 0.001.", ""},
    // x86-64's default not-a-number has its sign bit set, ARM's has not.
    {"NegativeNumberHasNoRoot",
     "-4\n",
     "La morvatel de -4 est -nan.",
     "",
     {{"windows-x86", "La morvatel de -4 est nan."},
      {"linux-arm64", "La morvatel de -4 est nan."},
      {"linux-armhf", "La morvatel de -4 est nan."},
      {"linux-armel", "La morvatel de -4 est nan."}}},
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

// The help, word for word, a line each: the one table that the Linux runs
// and the Windows ones (piped and in a console) are compared with. Only its
// usage line differs on Windows, which names /? too.
inline std::vector<std::string> help_lines(const Platform &platform)
{
    return {&platform == &windows_x86 ? "Usage : morvatel [/? | --help | --version]"
                                      : "Usage : morvatel [--help | --version]",
            "Demande un nombre, écrit sa racine carrée, puis attend une touche.",
            "Le nombre s'écrit avec un point : 2.5, 16, 1e-6.",
            "",
            "  --help     affiche cette aide",
            "  --version  affiche la version"};
}

inline std::string help_text(const Platform &platform)
{
    std::string text;
    for (const std::string &line : help_lines(platform))
        text += line + "\n";
    return text;
}

// The run of transcript `t` on `platform`, piped: exactly its bytes and
// status.
inline void check_transcript(const Platform &platform, const Transcript &t)
{
    if (!platform.skip.empty())
        GTEST_SKIP() << platform.skip;

    const Outcome run = run_piped(platform.argv, t.typed, Output::pipe, 120s);

    EXPECT_EQ(run.out, expected_output(platform, t));
    EXPECT_EQ(run.err, with_line_ends(t.error, platform.line_end));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), t.error.empty() ? 0 : 1);
}

inline std::string transcript_name(const testing::TestParamInfo<Transcript> &info)
{
    return info.param.name;
}
