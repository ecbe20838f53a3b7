// Whole dialogues through pipes: what is typed, and every byte that comes back.
#include "program.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace
{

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

const Platform linux_platform{linux_build().name, linux_build().argv, "", "\n",
                              "Appuyez sur une touche pour continuer...\n"};

const Platform windows_x86{"windows-x86", windows_command(), WINDOWS_X86_SKIP, "\r\n",
                           "Appuyez sur une touche pour continuer... "};

// The banner, an empty line, then the prompt, whose line the program ends.
const std::string head = "\t\t\t\t********** Morvatel ********** \n\nCalcul de la morvatel de : \n";
const std::string no_number = "Erreur : aucun nombre saisi.\n";
const std::string too_large = "Erreur : nombre trop grand en valeur absolue.\n";

struct Transcript {
    const char *name;
    std::string typed;
    std::string sentence; // empty when the program must refuse the input
    std::string error;    // what standard error must hold
    // Where a platform writes a number its own way: the sentence there.
    std::map<std::string, std::string> sentence_on = {};
};

std::string with_line_ends(std::string text, const std::string &line_end)
{
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += line_end.size())
        text.replace(at, 1, line_end);
    return text;
}

// Piped input is not echoed, so the prompt's line ends where the program ends it.
std::string expected_output(const Platform &p, const Transcript &t)
{
    const auto own = t.sentence_on.find(p.name);
    const std::string &sentence = own != t.sentence_on.end() ? own->second : t.sentence;
    std::string out = head;
    if (!sentence.empty())
        out += sentence + "\n";
    return with_line_ends(out, p.line_end) + p.wait_message;
}

const Transcript transcripts[] = {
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

class TranscriptTest : public testing::TestWithParam<std::tuple<const Platform *, Transcript>>
{
};

TEST_P(TranscriptTest, GivesExactlyTheseBytesAndStatus)
{
    const auto &[platform, t] = GetParam();
    if (!platform->skip.empty())
        GTEST_SKIP() << platform->skip;

    const Outcome run = run_piped(platform->argv, t.typed, Output::pipe, 120s);

    EXPECT_EQ(run.out, expected_output(*platform, t));
    EXPECT_EQ(run.err, with_line_ends(t.error, platform->line_end));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), t.error.empty() ? 0 : 1);
}

std::string transcript_name(const testing::TestParamInfo<TranscriptTest::ParamType> &info)
{
    return std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Linux, TranscriptTest,
                         testing::Combine(testing::Values(&linux_platform),
                                          testing::ValuesIn(transcripts)),
                         transcript_name);
INSTANTIATE_TEST_SUITE_P(WindowsX86, TranscriptTest,
                         testing::Combine(testing::Values(&windows_x86),
                                          testing::ValuesIn(transcripts)),
                         transcript_name);

// Where the kernel runs no 32-bit programs, wine's run under qemu-i386; this
// takes that way on every machine, so that it keeps working.
TEST(WindowsX86Emulation, GivesTheSameDialogue)
{
    if (!windows_x86.skip.empty())
        GTEST_SKIP() << windows_x86.skip;
    if (access("/usr/bin/qemu-i386-static", X_OK) != 0)
        GTEST_SKIP() << "qemu-i386-static (Debian: qemu-user-static) is not installed";

    std::vector<std::string> argv = windows_x86.argv;
    argv.insert(argv.begin(), {"/usr/bin/env", "MORVATEL_X86_EMULATION=1"});
    const Outcome run = run_piped(argv, "9\n", Output::pipe, 120s);
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 125)
        GTEST_SKIP() << run.err;
    EXPECT_EQ(run.out, expected_output(windows_x86, transcripts[0]));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The emulation's rule names i386 programs only: the kernel decodes the
// escapes of its magic and mask, which a NUL byte would cut short.
TEST(WindowsX86Emulation, RegistersQemuForI386ProgramsOnly)
{
    if (!windows_x86.skip.empty())
        GTEST_SKIP() << windows_x86.skip;
    const Outcome run = run_piped({"/usr/bin/env", "MORVATEL_X86_EMULATION=1", WINDOWS_X86_LOADER,
                                   "cat", "/proc/sys/fs/binfmt_misc/qemu-i386"},
                                  "");
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 125)
        GTEST_SKIP() << run.err;
    EXPECT_NE(run.out.find("\nmagic 7f454c4601010100000000000000000002000300\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nmask fffffffffffefe00fffffffffffffffffeffffff\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
}

// The wait takes one byte of a pipe and leaves the rest to whoever reads
// next, as a script that answers the program and then reads on expects.
TEST(Pipe, TheWaitReadsOneByteAndLeavesTheRest)
{
    const std::string script = "out=$(mktemp) && trap 'rm -f \"$out\"' EXIT &&"
                               "{ printf '9\\n'; until grep -q continuer \"$out\"; do sleep 0.02; "
                               "done; printf 'xyz\\n'; } |"
                               "{ \"$@\" >\"$out\"; echo \"status $?\"; cat; }";
    std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
    for (const std::string &word : morvatel())
        argv.push_back(word);
    const Outcome run = run_piped(argv, "", Output::pipe, 60s);
    EXPECT_EQ(run.out, "status 0\nyz\n");
    EXPECT_EQ(run.err, "");
}

TEST(Arguments, OtherThanHelpAndVersionAreIgnored)
{
    const Outcome run = run_piped(morvatel({"-x", "4", "/home/a/notes.txt", "--helps"}), "9\n");
    EXPECT_EQ(run.out, expected_output(linux_platform, transcripts[0]));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The help, word for word, a line each: the one table that the Linux runs
// and the Windows ones (piped and in a console) are compared with. Only its
// usage line differs on Windows, which names /? too.
std::vector<std::string> help_lines(const Platform &platform)
{
    return {&platform == &windows_x86 ? "Usage : morvatel [/? | --help | --version]"
                                      : "Usage : morvatel [--help | --version]",
            "Demande un nombre, écrit sa racine carrée, puis attend une touche.",
            "Le nombre s'écrit avec un point : 2.5, 16, 1e-6.",
            "",
            "  --help     affiche cette aide",
            "  --version  affiche la version"};
}

std::string help_text(const Platform &platform)
{
    std::string text;
    for (const std::string &line : help_lines(platform))
        text += line + "\n";
    return text;
}

TEST(Arguments, HelpAndVersionAnswerWithoutTheDialogue)
{
    const Outcome shown = run_piped(morvatel({"--help"}), "9\n");
    EXPECT_EQ(shown.out, help_text(linux_platform)) << "the dialogue must not start either";
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.status, 0);

    const Outcome version = run_piped(morvatel({"4", "--version"}), "9\n");
    EXPECT_EQ(version.out, "morvatel " MORVATEL_VERSION "\n");
    EXPECT_EQ(version.status, 0);

    for (const char *option : {"--help", "--version"}) {
        const Outcome full = run_piped(morvatel({option}), "", Output::full_disk);
        EXPECT_EQ(full.err, "Erreur : sortie standard inutilisable.\n") << option;
        EXPECT_EQ(full.status, 1 << 8) << option;
    }
}

TEST(WindowsX86Arguments, SlashQuestionMarkShowsTheHelp)
{
    if (!windows_x86.skip.empty())
        GTEST_SKIP() << windows_x86.skip;
    std::vector<std::string> argv = windows_x86.argv;
    argv.push_back("/?");
    // Redirected, the help is written in UTF-8, as on Linux.
    const Outcome run = run_piped(argv, "9\n", Output::pipe, 120s);
    EXPECT_EQ(run.out, with_line_ends(help_text(windows_x86), "\r\n"))
        << "the dialogue must not start either";
    EXPECT_EQ(run.status, 0);
}

// In a console, the help shows its accented letters, whatever the console's
// code page (wine's French one is 850).
TEST(WindowsX86Arguments, SlashQuestionMarkShowsTheAccentsInAConsole)
{
    if (!windows_x86.skip.empty())
        GTEST_SKIP() << windows_x86.skip;
    std::vector<std::string> argv = windows_command();
    argv.push_back("/?");
    Terminal console(argv, windows_console());
    ASSERT_TRUE(console.wait_exit(60s)) << console.screen();
    const std::vector<std::string> rows = render(console.screen());
    std::string shown;
    for (const std::string &row : rows)
        shown += row + "\n";
    for (const std::string &line : help_lines(windows_x86))
        EXPECT_TRUE(std::find(rows.begin(), rows.end(), line) != rows.end())
            << "the console does not show the help's line \"" << line << "\"; it shows:\n"
            << shown;
    ASSERT_TRUE(WIFEXITED(console.status()));
    EXPECT_EQ(WEXITSTATUS(console.status()), 0);
}

// A standard input that another program left non-blocking: the number and
// the key are still waited for, however late they come.
TEST(Pipe, InputLeftNonBlockingIsStillWaitedFor)
{
    Feed feed;
    feed.nonblocking = true;
    feed.delay = 500ms;
    feed.late = "9\n";
    const Outcome late_number = run_piped(morvatel(), "", Output::pipe, 20s, feed);
    EXPECT_EQ(late_number.out, expected_output(linux_platform, transcripts[0]));
    EXPECT_EQ(late_number.err, "");
    EXPECT_EQ(late_number.status, 0);

    // The number at once, the key later: the wait lasts until the key.
    feed.late = "x";
    const auto start = std::chrono::steady_clock::now();
    const Outcome late_key = run_piped(morvatel(), "9\n", Output::pipe, 20s, feed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, feed.delay) << "the wait did not wait";
    EXPECT_EQ(late_key.out, expected_output(linux_platform, transcripts[0]));
    EXPECT_EQ(late_key.status, 0);
}

// Output into a pipe whose reader has gone ends the program as it ends most
// Unix tools: by SIGPIPE, with nothing said.
TEST(UnwritableOutput, ClosedPipeEndsBySigpipe)
{
    const Outcome run = run_piped(morvatel(), "9\n", Output::closed_pipe);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
    EXPECT_EQ(run.err, "");
}

TEST(UnwritableOutput, EndsWithAMessageAndStatus1)
{
    for (const Output output : {Output::full_disk, Output::closed}) {
        const Outcome run = run_piped(morvatel(), "9\n", output);
        EXPECT_EQ(run.err, "Erreur : sortie standard inutilisable.\n");
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
    }
}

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
