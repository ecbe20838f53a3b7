// The dialogue as a user has it in a terminal: echo, Enter, one key to leave,
// and a terminal left exactly as it was found.
#include "program.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>

namespace
{

const std::string banner = "\t\t\t\t********** Morvatel ********** \r\n\r\n";
const std::string prompt = "Calcul de la morvatel de : ";
const std::string wait_message = "Appuyez sur une touche pour continuer...";

// True once the process sleeps in a read of its standard input: a blocking
// read, as opposed to a loop that polls for the key.
bool sleeps_reading_stdin(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string read_stdin = std::to_string(SYS_read) + " 0x0 ";
    for (int tries = 0; tries < 2000; ++tries) {
        std::string stat, call;
        std::getline(std::ifstream(proc + "/stat"), stat);
        std::getline(std::ifstream(proc + "/syscall"), call);
        const auto state = stat.rfind(") ");
        if (state != std::string::npos && stat[state + 2] == 'S' && call.rfind(read_stdin, 0) == 0)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(Terminal, PromptWaitsThroughBlankLinesThenOneKeyEnds)
{
    Terminal term({MORVATEL_EXE});
    const termios before = term.modes();

    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    EXPECT_EQ(term.screen(), banner + prompt);

    term.type("\r\r");
    ASSERT_TRUE(term.wait_for(prompt + "\r\n\r\n")) << term.screen();
    term.type("16\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    EXPECT_TRUE(sleeps_reading_stdin(term.pid()));

    term.type("x");
    ASSERT_TRUE(term.wait_exit()) << "one key without Enter must end the wait";
    ASSERT_TRUE(term.wait_for(wait_message + "\r\n"));
    EXPECT_EQ(term.screen(), banner + prompt + "\r\n\r\n16\r\n\r\nLa morvatel de 16 est 4.\r\n" +
                                 wait_message + "\r\n");
    ASSERT_TRUE(WIFEXITED(term.status()));
    EXPECT_EQ(WEXITSTATUS(term.status()), 0);
    EXPECT_TRUE(same_modes(term.modes(), before));
}

struct Key {
    const char *name;
    std::string bytes;
};

class KeyTest : public testing::TestWithParam<Key>
{
};

TEST_P(KeyTest, EndsTheWaitUnechoedAndLeavesNothingBehind)
{
    Terminal term({MORVATEL_EXE});
    const termios before = term.modes();
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());

    term.type(GetParam().bytes);
    ASSERT_TRUE(term.wait_exit());
    ASSERT_TRUE(term.wait_for(wait_message + "\r\n"));
    EXPECT_EQ(term.screen().substr(term.screen().find("La morvatel")),
              "La morvatel de 9 est 3.\r\n" + wait_message + "\r\n");
    EXPECT_EQ(term.status(), 0);
    EXPECT_TRUE(same_modes(term.modes(), before));
    EXPECT_EQ(term.pending_input(), 0) << "bytes of the key were left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         testing::Values(Key{"Letter", "x"}, Key{"Enter", "\r"}, Key{"Space", " "},
                                         Key{"ArrowUp", "\x1b[A"}, Key{"F5", "\x1b[15~"},
                                         Key{"Accented", "\xc3\xa9"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Interruption {
    const char *name;
    int signal;
    std::string keys; // typed instead of sending the signal when not empty
};

class InterruptionTest : public testing::TestWithParam<Interruption>
{
};

TEST_P(InterruptionTest, EndsTheProgramAndRestoresTheTerminal)
{
    const Interruption &i = GetParam();
    Terminal term({MORVATEL_EXE});
    const termios before = term.modes();
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());

    if (i.keys.empty())
        kill(term.pid(), i.signal);
    else
        term.type(i.keys);
    ASSERT_TRUE(term.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(term.status()));
    EXPECT_EQ(WTERMSIG(term.status()), i.signal);
    EXPECT_TRUE(same_modes(term.modes(), before));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptionTest,
                         testing::Values(Interruption{"CtrlC", SIGINT, "\x03"},
                                         Interruption{"Terminate", SIGTERM, ""},
                                         Interruption{"HangUp", SIGHUP, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Terminal, HangUpIgnoredFromTheStartStaysIgnored)
{
    Terminal term({MORVATEL_EXE}, {SIGHUP});
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());

    kill(term.pid(), SIGHUP);
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.status(), 0) << "the program was run as with nohup";
}

TEST(Terminal, EndOfInputAtThePromptReportsWaitsAndFails)
{
    Terminal term({MORVATEL_EXE});
    const termios before = term.modes();
    ASSERT_TRUE(term.wait_for(prompt));

    term.type("\x04");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode()) << "the wait must still take place";
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    ASSERT_TRUE(term.wait_for(wait_message + "\r\n"));
    EXPECT_EQ(term.screen(),
              banner + prompt + "\r\nErreur : aucun nombre saisi.\r\n" + wait_message + "\r\n");
    ASSERT_TRUE(WIFEXITED(term.status()));
    EXPECT_EQ(WEXITSTATUS(term.status()), 1);
    EXPECT_TRUE(same_modes(term.modes(), before));
}

} // namespace
