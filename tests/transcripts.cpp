// Whole dialogues of this machine's build, or an ARM one, through pipes:
// what is typed, and every byte that comes back.
#include "dialogue.h"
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

class TranscriptTest : public testing::TestWithParam<Transcript>
{
};

TEST_P(TranscriptTest, GivesExactlyTheseBytesAndStatus)
{
    check_transcript(linux_platform, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Linux, TranscriptTest, testing::ValuesIn(transcripts), transcript_name);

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

} // namespace
