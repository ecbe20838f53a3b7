// The shipped Windows exe under wine: its dialogue through pipes, with and
// without emulation, its help, and its console, where wine's console edits
// the line and the French command processor's pause waits for the key.
#include "dialogue.h"
#include "picture.h"
#include "program.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const std::string prompt = "Calcul de la morvatel de : ", left = "\x1b[D";

class TranscriptTest : public testing::TestWithParam<Transcript>
{
};

TEST_P(TranscriptTest, GivesExactlyTheseBytesAndStatus)
{
    check_transcript(windows_x86, GetParam());
}

INSTANTIATE_TEST_SUITE_P(WindowsX86, TranscriptTest, testing::ValuesIn(transcripts),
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

// The shipped exe in a console: wine's console edits the line as a Windows
// console does, and the French command processor's pause waits for the key.
TEST(WindowsX86Console, EditsTheLineAndPausesInFrench)
{
    if (!std::string(WINDOWS_X86_SKIP).empty())
        GTEST_SKIP() << WINDOWS_X86_SKIP;
    Terminal console(windows_command(), windows_console());
    ASSERT_TRUE(console.wait_for_shown(prompt.substr(0, prompt.size() - 1), 60s))
        << console.screen();

    // One key at a time, each once the console has drawn the one before, as
    // a person types.
    console.wait_until_still(300ms);
    console.type("12");
    ASSERT_TRUE(console.wait_for_shown(prompt + "12", 60s)) << console.screen();
    console.wait_until_still(300ms);
    console.type(left);
    console.wait_until_still(300ms);
    console.type("3");
    ASSERT_TRUE(console.wait_for_shown(prompt + "132", 60s)) << console.screen();
    console.type("\r");
    const std::string pause = "Appuyez sur une touche pour continuer...";
    ASSERT_TRUE(console.wait_for_shown(pause, 60s)) << console.screen();
    console.type("x");
    ASSERT_TRUE(console.wait_exit(60s)) << console.screen();

    const std::vector<std::string> screen = render(console.screen());
    const auto line = [&](const std::string &start) {
        for (const auto &row : screen)
            if (row.rfind(start, 0) == 0)
                return row;
        return std::string("(no line starting with " + start + ")");
    };
    EXPECT_EQ(line("Calcul"), prompt + "132") << console.screen();
    EXPECT_EQ(line("La morvatel"), "La morvatel de 132 est 11.4891.") << console.screen();
    EXPECT_EQ(line("Appuyez"), pause) << console.screen();
    ASSERT_TRUE(WIFEXITED(console.status()));
    EXPECT_EQ(WEXITSTATUS(console.status()), 0);
}

TEST(WindowsX86Picture, ConsoleShowsTheDialogue)
{
    if (!std::string(WINDOWS_X86_SKIP).empty())
        GTEST_SKIP() << WINDOWS_X86_SKIP;
    Terminal console(windows_command(), windows_console());
    ASSERT_TRUE(console.wait_for_shown(picture_prompt.substr(0, picture_prompt.size() - 1), 60s))
        << console.screen();
    console.wait_until_still(300ms);
    console.type("16");
    ASSERT_TRUE(console.wait_for_shown(picture_prompt + "16", 60s)) << console.screen();
    console.wait_until_still(300ms);
    console.type("\r");
    ASSERT_TRUE(console.wait_for_shown(pause_message, 60s)) << console.screen();
    console.type("x");
    ASSERT_TRUE(console.wait_exit(60s)) << console.screen();
    std::vector<std::string> rows = {"C:\\Users\\Marie>morvatel"};
    for (const std::string &row : between(render(console.screen()), "Morvatel", "Appuyez"))
        rows.push_back(row);
    rows.push_back("");
    rows.push_back("C:\\Users\\Marie>");
    ASSERT_EQ(rows.size(), 9U) << testing::PrintToString(rows);
    check_picture("dialogue-windows.svg", svg("Invite de commandes", rows, true));
}

} // namespace
