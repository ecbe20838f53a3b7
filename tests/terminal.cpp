// The dialogue as a user has it in a terminal: a line that the usual keys
// edit, Enter, one key to leave, and a terminal left exactly as it was found.
#include "program.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace
{

const std::string banner = "\t\t\t\t********** Morvatel ********** \r\n\r\n";
const std::string prompt = "Calcul de la morvatel de : ";
const std::string wait_message = "Appuyez sur une touche pour continuer...";

TEST(Terminal, PromptWaitsThroughBlankLinesThenOneKeyEnds)
{
    Terminal term(morvatel());

    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    EXPECT_EQ(term.screen(), banner + prompt);

    term.type("\r\r");
    ASSERT_TRUE(term.wait_for(prompt + "\r\n\r\n")) << term.screen();
    term.type("16\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    EXPECT_TRUE(term.wait_asleep()) << "the wait must sleep until the key, not poll for it";

    term.type("x");
    ASSERT_TRUE(term.wait_exit()) << "one key without Enter must end the wait";
    ASSERT_TRUE(term.wait_for(wait_message + "\r\n"));
    EXPECT_EQ(term.screen(), banner + prompt + "\r\n\r\n16\r\n\r\nLa morvatel de 16 est 4.\r\n" +
                                 wait_message + "\r\n");
    ASSERT_TRUE(WIFEXITED(term.status()));
    EXPECT_EQ(WEXITSTATUS(term.status()), 0);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
}

struct Key {
    const char *name;
    std::string bytes;
    std::string rest = "";              // the rest of the key's bytes,
    std::chrono::milliseconds apart{0}; // arriving this much later
};

class KeyTest : public testing::TestWithParam<Key>
{
};

TEST_P(KeyTest, EndsTheWaitUnechoedAndLeavesNothingBehind)
{
    Terminal term(morvatel());
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());

    term.type(GetParam().bytes);
    if (!GetParam().rest.empty()) {
        std::this_thread::sleep_for(GetParam().apart);
        term.type(GetParam().rest);
    }
    ASSERT_TRUE(term.wait_exit());
    ASSERT_TRUE(term.wait_for(wait_message + "\r\n"));
    EXPECT_EQ(term.screen().substr(term.screen().find("La morvatel")),
              "La morvatel de 9 est 3.\r\n" + wait_message + "\r\n");
    EXPECT_EQ(term.status(), 0);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    EXPECT_EQ(term.pending_input(), 0) << "bytes of the key were left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         testing::Values(Key{"Letter", "x"}, Key{"Enter", "\r"}, Key{"Space", " "},
                                         Key{"ArrowUp", "\x1b[A"}, Key{"F5", "\x1b[15~"},
                                         Key{"Accented", "\xc3\xa9"},
                                         // Not the terminal's flow control: keys.
                                         Key{"CtrlS", "\x13"}, Key{"CtrlQ", "\x11"},
                                         // Whole, however its bytes arrive.
                                         Key{"ArrowUpSplit", "\x1b", "[A", 3ms},
                                         Key{"F5Split", "\x1b[15", "~", 20ms},
                                         Key{"EuroSignSplit", "\xe2", "\x82\xac", 3ms},
                                         Key{"EscapeSplitFromItsSequence", "\x1b", "[A", 80ms}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Interruption {
    const char *name;
    int signal;
    std::string keys;   // typed instead of sending the signal when not empty
    bool at_the_prompt; // in the line editor, else in the wait for a key
    // The terminal controls the program's session; when not (setsid, su),
    // it knows no foreground, and the modes are the program's to put back.
    bool controlling = true;
};

void PrintTo(const Interruption &i, std::ostream *os)
{
    *os << i.name;
}

class InterruptionTest : public testing::TestWithParam<Interruption>
{
};

TEST_P(InterruptionTest, EndsTheProgramAndRestoresTheTerminal)
{
    const Interruption &i = GetParam();
    Launch launch;
    launch.controlling = i.controlling;
    Terminal term(morvatel(), launch);
    if (i.at_the_prompt) {
        ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
        term.type("12");
        ASSERT_TRUE(term.wait_for(prompt + "12")) << term.screen();
    } else {
        term.type("9\r");
        ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
        ASSERT_TRUE(term.wait_for_key_mode());
    }

    if (i.keys.empty())
        kill(term.pid(), i.signal);
    else
        term.type(i.keys);
    ASSERT_TRUE(term.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(term.status()));
    EXPECT_EQ(WTERMSIG(term.status()), i.signal);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    EXPECT_EQ(term.pending_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptionTest,
    testing::Values(Interruption{"CtrlC", SIGINT, "\x03", false},
                    // Keys typed with it, unechoed, are not left for the shell.
                    Interruption{"CtrlCWithKeysAfterIt", SIGINT, "\x03\x1b[Aabc", false},
                    Interruption{"Terminate", SIGTERM, "", false},
                    Interruption{"HangUp", SIGHUP, "", false},
                    Interruption{"CtrlCAtThePrompt", SIGINT, "\x03", true},
                    Interruption{"TerminateAtThePrompt", SIGTERM, "", true},
                    Interruption{"HangUpAtThePrompt", SIGHUP, "", true},
                    Interruption{"CtrlBackslashAtThePrompt", SIGQUIT, "\x1c", true},
                    Interruption{"TerminateAtThePromptOfNoSession", SIGTERM, "", true, false},
                    Interruption{"HangUpAtTheWaitOfNoSession", SIGHUP, "", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A terminal that can no longer be written (its window closed under the
// program, its link gone) ends the dialogue as a full disk does: the
// message, status 1, and the terminal's modes as they were.
TEST(Terminal, OutputThatCannotBeWrittenEndsTheDialogueWithTheModesBack)
{
    Launch launch;
    launch.output_on_second_terminal = true;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for_key_mode()) << term.screen();
    term.hang_up_output();
    term.type("1");
    ASSERT_TRUE(term.wait_exit()) << "the editor went on writing nowhere: " << term.screen();
    ASSERT_TRUE(WIFEXITED(term.status())) << term.status();
    EXPECT_EQ(WEXITSTATUS(term.status()), 1);
    EXPECT_NE(term.screen().find("Erreur : sortie standard inutilisable.\r\n"), std::string::npos)
        << term.screen();
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
}

// A pseudo-terminal that says no size (0x0): the size is the environment's
// COLUMNS and LINES, as readline takes it, and a line that fits in them is
// edited on its one row; 80x24 where neither says.
TEST(Terminal, SizeUnsaidIsTheEnvironments)
{
    const std::string digits(60, '5');
    for (const auto &[columns, said] : {std::pair<unsigned short, bool>{100, true}, {80, false}}) {
        SCOPED_TRACE(columns);
        Launch launch;
        launch.columns = columns;
        launch.size_unsaid = true;
        if (said)
            launch.env.insert(launch.env.end(), {"COLUMNS=100", "LINES=24"});
        Terminal term(morvatel(), launch);
        ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
        term.type(digits);
        ASSERT_TRUE(term.wait_for_shown(prompt + digits.substr(0, 40))) << term.screen();
        term.type("\x1b[H7");
        const std::vector<std::string> expected =
            columns == 100 ? std::vector<std::string>{prompt + "7" + digits}
                           : std::vector<std::string>{(prompt + "7" + digits).substr(0, 80),
                                                      (prompt + "7" + digits).substr(80)};
        term.wait_until_still(300ms);
        const std::vector<std::string> rows = term.shown();
        const auto first = std::find_if(rows.begin(), rows.end(), [](const std::string &r) {
            return r.rfind("Calcul", 0) == 0;
        });
        ASSERT_NE(first, rows.end()) << "no prompt shown: " << testing::PrintToString(rows);
        EXPECT_EQ(std::vector<std::string>(first, rows.end()), expected)
            << testing::PrintToString(rows);
        term.type("\r");
        ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
        term.type("x");
        ASSERT_TRUE(term.wait_exit());
    }
}

TEST(Terminal, HangUpIgnoredFromTheStartStaysIgnored)
{
    Launch nohup;
    nohup.ignored = {SIGHUP};
    Terminal term(morvatel(), nohup);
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
    Terminal term(morvatel());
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
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
}

// The number that the screen's sentence names, or what stands there
// instead, so that a failure says which number was read.
std::string number_read(const std::string &screen)
{
    const std::string lead = "La morvatel de ";
    const size_t from = screen.find(lead);
    if (from == std::string::npos)
        return "(no sentence on the screen)";
    const size_t start = from + lead.size();
    return screen.substr(start, screen.find(" est ", start) - start);
}

// The row the screen shows with the prompt, the last one if several.
std::string prompt_row(const std::vector<std::string> &rows)
{
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->compare(0, prompt.size(), prompt) == 0)
            return *row;
    return "(no prompt on the screen)";
}

// argv run with each of `folders` hidden under an empty one, in a mount
// namespace of the test's own, as on a system that lacks them (a minimal
// container); empty where this machine cannot make one (unshare -m, as root).
std::vector<std::string> with_hidden(const std::vector<std::string> &folders,
                                     const std::vector<std::string> &argv)
{
    std::string hide = "for d in";
    for (const std::string &folder : folders)
        hide += " " + folder;
    hide += "; do [ ! -d $d ] || mount -t tmpfs none $d || exit 125; done; exec \"$@\"";
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", hide, "sh"};
    std::vector<std::string> probe = wrapped;
    probe.push_back("/bin/true");
    if (run_piped(probe, "").status != 0)
        return {};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// No terminal description is read: on a system with no terminfo database
// (here, every database folder hidden), the line is edited all the same,
// for a type that a database would know and for one it would not.
TEST(Terminal, EditsWhereTheSystemHasNoTerminfoDatabase)
{
    const std::vector<std::string> argv =
        with_hidden({"/etc/terminfo", "/lib/terminfo", "/usr/lib/terminfo", "/usr/share/terminfo"},
                    linux_build().argv);
    if (argv.empty())
        GTEST_SKIP() << "no mount namespace of the test's own here (unshare -m, as root)";
    for (const char *type : {"TERM=xterm-256color", "TERM=xterm-ghostty"}) {
        Launch launch;
        launch.env = {type, "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        Terminal term(argv, launch);
        ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
        term.type("12" + std::string("\x1b[D") + "3\r");
        ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
        ASSERT_TRUE(term.wait_for_key_mode());
        term.type("x");
        ASSERT_TRUE(term.wait_exit());
        EXPECT_EQ(number_read(term.screen()), "132")
            << type << "; the screen: " << testing::PrintToString(term.screen());
    }
}

// Key sequences typed at the prompt, then Enter, and the number they give.
struct Editing {
    const char *name;
    std::string keys;
    std::string number;    // as the sentence repeats it
    std::string line = ""; // the line the screen shows after the prompt, where it tells more
    unsigned short columns = 80;
    std::vector<std::string> env = Launch().env;
    bool no_locale_files = false; // run where the C library finds none
};

void PrintTo(const Editing &e, std::ostream *os)
{
    *os << e.name;
}

class EditingTest : public testing::TestWithParam<Editing>
{
};

TEST_P(EditingTest, GivesTheNumberOnTheScreen)
{
    const Editing &e = GetParam();
    Launch launch;
    launch.columns = e.columns;
    launch.env = e.env;
    std::vector<std::string> argv = morvatel();
    if (e.no_locale_files) {
        argv = with_hidden({"/usr/lib/locale"}, argv);
        if (argv.empty())
            GTEST_SKIP() << "no mount namespace of the test's own here (unshare -m, as root)";
    }
    Terminal term(argv, launch);
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();

    term.type(e.keys + "\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(number_read(term.screen()), e.number)
        << "the number read; the screen: " << testing::PrintToString(term.screen());
    if (!e.line.empty()) {
        const std::vector<std::string> rows = render(term.screen(), e.columns);
        EXPECT_EQ(prompt_row(rows), prompt + e.line)
            << "the line shown; the screen: " << testing::PrintToString(rows);
    }
    EXPECT_EQ(term.status(), 0);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
}

const std::string left = "\x1b[D", right = "\x1b[C", up = "\x1b[A", down = "\x1b[B";
const std::string home = "\x1b[H", ctrl_left = "\x1b[1;5D", ctrl_right = "\x1b[1;5C";
const std::string backspace = "\x7f", delete_key = "\x1b[3~", e_acute = "\xc3\xa9";

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingTest,
    testing::Values(
        Editing{"LeftArrowInserts", "12" + left + "3", "132"},
        Editing{"LeftArrowApplicationMode", "12\x1bOD3", "132"},
        Editing{"RightArrowApplicationMode", "12\x1bOD\x1bOD\x1bOC3", "132"},
        Editing{"RightArrow", "12" + left + left + right + "3", "132"},
        Editing{"HomeAndEnd", "12\x1b[H3\x1b[F4", "3124"},
        Editing{"HomeAndEndOtherForms", "5\x1bOH6\x1bOF7\x1b[1~8\x1b[4~9", "86579"},
        Editing{"HomeAndEndRxvtForms", "5\x1b[7~6\x1b[8~7", "657"},
        // Keys that other terminals send, or that a program that crashed
        // left on: st's Delete, the Linux console's F5 (nothing), the
        // keypad in application mode (what is printed on its keys), a
        // mouse report (nothing).
        Editing{"StDelete", "16\x1b[H\x1b[P", "6", "6", 80, {"TERM=st-256color", "LANG=C.UTF-8"}},
        Editing{"LinuxConsoleF5DoesNothing",
                "1\x1b[[E6",
                "16",
                "16",
                80,
                {"TERM=linux", "LANG=C.UTF-8"}},
        Editing{"KeypadInApplicationMode", "\x1bOm\x1bOq\x1bOn\x1bOu", "-1.5", "-1.5"},
        Editing{"MouseReportTypesNothing", "1\x1b[M !!6", "16", "16"},
        Editing{"MouseReportsInEveryFormTypeNothing",
                "1\x1b[M \xc2\x84%\x1b[<0;100;5M\x1b[32;100;5M6", "16", "16"},
        Editing{"CtrlLeftMovesOverAWord", "12 34" + ctrl_left + ctrl_left + "9", "912"},
        Editing{"CtrlRightMovesToTheEndOfAWord", "12 34" + home + ctrl_right + "5", "125"},
        Editing{"CtrlAAndCtrlE",
                "2\x01"
                "1\x05"
                "3",
                "123"},
        Editing{"Backspace", "129" + backspace, "12", "12"},
        Editing{"BackspaceAsCtrlH",
                "129\x08"
                "3",
                "123", "123"},
        Editing{"CtrlBAndCtrlF",
                "12\x02\x02\x06"
                "3",
                "132", "132"},
        Editing{"CtrlLKeepsTheLine",
                "12\x0c"
                "3",
                "123", "123"},
        Editing{"DeleteUnderTheCursor", "123\x1b[H" + delete_key, "23", "23"},
        Editing{"BackspaceOverATwoByteLetter", "1" + e_acute + backspace + "2", "12"},
        Editing{"LeftOverATwoByteLetter", e_acute + "2" + left + left + delete_key + "1", "12"},
        // Without a locale of the user's, the terminal is taken to send UTF-8.
        Editing{"TwoByteLetterIsOneCharacterInTheCLocale",
                e_acute + "2" + left + left + delete_key + "1",
                "12",
                "12",
                80,
                {"TERM=xterm", "LANG=C"}},
        Editing{"TwoByteLetterIsOneCharacterWithoutALocale",
                e_acute + "2" + left + left + delete_key + "1",
                "12",
                "12",
                80,
                {"TERM=xterm"}},
        // With no locale file at all (a bare container), as with them.
        Editing{"TwoByteLetterWithoutLocaleFiles",
                e_acute + "6" + left + left + "1",
                "1",
                "1" + e_acute + "6",
                80,
                {"TERM=xterm", "LANG=fr_FR.UTF-8"},
                true},
        Editing{"WideCharacterWithoutLocaleFiles",
                "3\xe6\xbc\xa2"
                "2" +
                    left + "1",
                "3",
                "3\xe6\xbc\xa2"
                "12",
                80,
                {"TERM=xterm", "LANG=C.UTF-8"},
                true},
        Editing{"CombiningAccentWithoutLocaleFiles",
                "e\xcc\x81"
                "9" +
                    home + delete_key,
                "9",
                "9",
                80,
                {"TERM=xterm", "LANG=C.UTF-8"},
                true},
        Editing{"ByteThatIsNoCharacterIsDropped", "1\xff" + left + "2", "21"},
        // A Latin-1 byte in a UTF-8 session is dropped alone.
        Editing{"Latin1ByteThenDigits",
                "\xe9"
                "16",
                "16", "16"},
        Editing{"Latin1ByteThenHome", "16\xe9" + home + "2", "216", "216"},
        Editing{"CtrlUErasesTheLine",
                "123\x15"
                "5",
                "5"},
        Editing{"CtrlKErasesToTheEnd", "1299" + left + left + "\x0b", "12", "12"},
        // Not the whole line (as Emacs's Ctrl-W would), not one character.
        Editing{"CtrlWErasesTheWordBefore",
                "12 34\x17"
                "5",
                "12", "12 5"},
        Editing{"CtrlDDeletesUnderTheCursor", "123" + left + left + "\x04", "13", "13"},
        Editing{"CtrlDAtTheStartDeletesUnderTheCursor", "16" + home + "\x04", "6", "6"},
        Editing{"CtrlDAtTheEndOfTheLineDoesNothing",
                "12\x04"
                "3",
                "123"},
        Editing{"UpAndDownInsertNothing", "7" + up + down + "8", "78"},
        Editing{"FunctionAndPageKeysInsertNothing",
                "1\x1b[15~\x1bOP\x1b[5~\x1b[6~\x1b[2~\x1b[1;2D2", "12"},
        // A key pressed with Alt is the bytes of Escape and the key at once:
        // Escape erases the line, then the key is typed, with no repeat
        // count or prefix left behind.
        Editing{"AltKeyIsEscapeThenTheKey", "3\x1b.5", "0.5", ".5"},
        Editing{"AltDigitIsEscapeThenTheDigit",
                "9\x1b"
                "3x",
                "3", "3x"},
        Editing{"AltArrowDoesNothing", "12\x1b" + left + "3", "123", "123"},
        // Ctrl-S and Ctrl-Q do nothing: no frozen screen.
        // Ctrl-S freezes nothing (a frozen screen would never show the
        // rest), and Ctrl-Q does nothing either.
        Editing{"CtrlSDoesNothing",
                "12\x13"
                "34",
                "1234", "1234"},
        Editing{"CtrlQDoesNothing",
                "12\x11"
                "3",
                "123", "123"},
        // rxvt-unicode's Ctrl-Left and Ctrl-Right.
        Editing{"RxvtCtrlLeftMovesOverAWord", "12 34\x1bOd\x1bOd9", "912", "912 34"},
        Editing{"RxvtCtrlRightMovesOverAWord", "12 34" + home + "\x1bOc5", "125", "125 34"},
        // Every key edits what is shown or does nothing: no quoted insert,
        // no prefix, no swap, no character that takes no room.
        Editing{"CtrlVInsertsNoEscapeCode", "1\x16" + left + "5", "51", "51"},
        Editing{"OtherControlKeysDoNothing",
                "12\x18\x0f\x12"
                "3",
                "123", "123"},
        // readline's keys, Alt's as a terminal sends them: Escape and the key
        // in one write.
        Editing{"AltBThenBackspaceJoinsTwoNumbers",
                "1234 56\x1b"
                "b\x7f",
                "123456", "123456"},
        Editing{"CtrlYPutsBackWhatCtrlUErased",
                "1234\x15"
                "5\x19",
                "51234", "51234"},
        Editing{"CtrlUnderscoreUndoesCtrlU", "1234\x15\x1f", "1234", "1234"},
        Editing{"CombiningAccentIsNotKeptUnseen",
                "e\xcc\x81"
                "9" +
                    home + delete_key,
                "9", "9"},
        Editing{"LineLongerThanTheTerminal", std::string(30, '1') + "\x1b[H2", "2.11111e+30", "",
                30},
        Editing{"LineEndingInBlanks", "2   ", "2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Terminal, ScreenAfterEnterShowsTheEditedLineThenTheSentence)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("\r12" + left + "3\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    const std::vector<std::string> screen = {std::string(32, ' ') +
                                                 "********** Morvatel **********",
                                             "",
                                             prompt.substr(0, prompt.size() - 1),
                                             "132",
                                             "",
                                             "La morvatel de 132 est 11.4891.",
                                             wait_message};
    EXPECT_EQ(render(term.screen()), screen) << testing::PrintToString(term.screen());
}

// The editor takes each resize into account: after two of them, a line
// wider than the terminal is drawn over two rows, and Home and End move over
// it where the terminal shows it.
TEST(Terminal, EditsALongLineAtTheSizeTheTerminalHasNow)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    ASSERT_TRUE(term.wait_asleep());
    term.resize(40);
    ASSERT_TRUE(term.wait_asleep());
    term.resize(30);
    ASSERT_TRUE(term.wait_asleep());
    term.type(std::string(10, '1'));
    ASSERT_TRUE(term.wait_asleep());
    term.type(home + "2" + "\x05" + "3");
    ASSERT_TRUE(term.wait_asleep());

    // The terminal's rows from the prompt on, which was drawn before the
    // resizes and fits in 30 columns.
    const std::string typed = term.screen().substr(banner.size());
    EXPECT_EQ(render(typed, 30),
              (std::vector<std::string>{prompt + "211", std::string(8, '1') + "3"}))
        << testing::PrintToString(typed);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 2.11111e+11 est "), std::string::npos);
}

TEST(Terminal, ResizeWhileEditingKeepsTheLine)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("1234");
    ASSERT_TRUE(term.wait_for(prompt + "1234"));
    term.resize(30);
    term.type(left + "5\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 12354 est "), std::string::npos) << term.screen();
}

// Ctrl-L clears the screen and shows the line at its top, as it was.
TEST(Terminal, CtrlLClearsTheScreenKeepingTheLine)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("12\x0c");
    ASSERT_TRUE(term.wait_asleep());
    term.type("3");
    ASSERT_TRUE(term.wait_asleep());
    EXPECT_EQ(term.shown(), std::vector<std::string>{prompt + "123"}) << term.screen();
}

// Escape pressed alone clears the line, as on a Windows console, and what
// is typed next is typed as usual.
TEST(Terminal, EscapeAloneClearsTheLine)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("9");
    ASSERT_TRUE(term.wait_asleep());
    term.type("\x1b");
    ASSERT_TRUE(term.wait_asleep()) << "Escape alone must not wait for more";
    EXPECT_EQ(term.shown().back(), prompt.substr(0, prompt.size() - 1));
    term.type("3x");
    ASSERT_TRUE(term.wait_asleep());
    EXPECT_EQ(term.shown().back(), prompt + "3x");
    term.type("\x1b");
    ASSERT_TRUE(term.wait_asleep());
    term.type("16\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 16 est 4."), std::string::npos) << term.screen();
}

// Keys whose bytes arrive apart, as over a loaded machine, a serial line or
// a link that regroups packets: each is still that key, and nothing of its
// escape code lands in the number.
struct Split {
    const char *name;
    std::vector<std::string> pieces; // typed one after another,
    std::chrono::milliseconds apart; // this much apart
    std::string number;
};

void PrintTo(const Split &s, std::ostream *os)
{
    *os << s.name;
}

class SplitKeyTest : public testing::TestWithParam<Split>
{
};

TEST_P(SplitKeyTest, IsReadAsThatKey)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    auto typed = std::chrono::steady_clock::now();
    for (const std::string &piece : GetParam().pieces) {
        // A machine too loaded to type the pieces in time (under emulation
        // inside an emulated machine) cannot try the case: said, not failed.
        const auto late = std::chrono::steady_clock::now() - typed - GetParam().apart;
        if (&piece != &GetParam().pieces.front() && late > 100ms)
            GTEST_SKIP() << "this machine typed the pieces "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(late).count()
                         << " ms later than asked";
        term.type(piece);
        typed = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(GetParam().apart);
    }
    ASSERT_TRUE(term.wait_asleep());
    EXPECT_EQ(term.shown().back(), prompt + GetParam().number) << term.screen();
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de " + GetParam().number + " est "),
              std::string::npos)
        << term.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SplitKeyTest,
    testing::Values(Split{"DeleteSplitInItsSequence", {"16" + home + "\x1b[", "3~"}, 80ms, "6"},
                    Split{"F5SplitInItsSequence", {"16\x1b[1", "5~"}, 80ms, "16"},
                    Split{"CtrlLeftSplitInItsSequence", {"16\x1b[1;", "5D9"}, 80ms, "916"},
                    Split{"LeftSplitAfterItsEscape", {"16\x1b", "[D5"}, 80ms, "156"},
                    // Escape, then a digit soon after: the line erased, then
                    // the digit typed.
                    Split{"EscapeThenADigitSoonAfter", {"123\x1b", "5"}, 30ms, "5"}),
    [](const auto &info) { return std::string(info.param.name); });

// A line that wraps, edited exactly in every terminal type that can move its
// cursor, those that cannot delete a character (vt100) among them; a type
// that the system's database lacks (a newer emulator reached over ssh) is
// driven as xterm, without a word.
class TerminalTypeTest : public testing::TestWithParam<const char *>
{
};

TEST_P(TerminalTypeTest, EditsAWrappedLineExactly)
{
    Launch launch;
    launch.env = {std::string("TERM=") + GetParam(), "LANG=C.UTF-8"};
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    const std::string digits = "." + std::string(51, '2') + "99";
    term.type("1" + digits);
    ASSERT_TRUE(term.wait_asleep());
    const std::vector<std::string> banner_rows = {
        std::string(32, ' ') + "********** Morvatel **********", ""};
    for (const std::string &line : {prompt + digits, prompt + "7" + digits}) {
        term.type(line.size() < 82 ? home + delete_key : std::string("7"));
        ASSERT_TRUE(term.wait_asleep());
        std::vector<std::string> rows = banner_rows;
        rows.push_back(line.substr(0, 80));
        rows.push_back(line.substr(80));
        EXPECT_EQ(term.shown(), rows) << testing::PrintToString(term.screen());
    }
    EXPECT_EQ(term.screen().find("No entry"), std::string::npos) << term.screen();
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 7.22222 est "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         testing::Values("xterm", "vt100", "vt220", "linux", "screen", "ansi",
                                         "xterm-kitty", "xterm-ghostty",
                                         "morvatel-no-such-terminal"),
                         [](const auto &info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A terminal left non-blocking by another program: the plain reading and
// the wait for a key still wait.
TEST(Terminal, InputLeftNonBlockingIsStillWaitedFor)
{
    Launch launch;
    launch.env = {"TERM=dumb", "LANG=C.UTF-8"};
    launch.nonblocking = true;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    ASSERT_TRUE(term.wait_asleep()) << term.screen();
    EXPECT_EQ(term.screen().find("Erreur"), std::string::npos) << term.screen();
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    EXPECT_TRUE(term.wait_asleep()) << "the wait ended without a key";
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_NE(term.screen().find("La morvatel de 9 est 3."), std::string::npos) << term.screen();
    EXPECT_EQ(term.status(), 0);
}

// Resizing the terminal while a line that wraps is typed: the line is shown
// again whole and exact, under one prompt, and edited where it is shown.
struct Resizing {
    const char *name;
    std::vector<unsigned short> widths; // one resize after another
    std::string before = "";            // keys typed before the resizes, after the number
    std::string line = "";              // the number typed, the long one when empty
    bool under_a_blank_line = false;    // Enter typed first, on the empty prompt
    std::string reads = "7.12346";      // the number read after Home, Delete, 7
    // tmux keeps the blank row under the banner when widened back; not from
    // 27 columns, where it loses it by itself (so it does with the program
    // stopped throughout).
    bool blank_row_kept = true;
};

void PrintTo(const Resizing &r, std::ostream *os)
{
    *os << r.name;
}

const std::string long_number = "1." + std::string("1234567890") + "1234567890" + "1234567890" +
                                "1234567890" + "1234567890" + "1234567890" + "1234567890";
const std::string long_number_edited = "7" + long_number.substr(1); // after Home, Delete, 7
const std::string han = "\xe6\xbc\xa2";                             // a character two columns wide

// The rows that `line` (UTF-8) takes at `width`, as a terminal wraps it: a
// character two columns wide (CJK, full-width forms) that does not fit in
// what is left of a row starts the next one.
std::vector<std::string> wrapped(const std::string &line, size_t width)
{
    std::vector<std::string> rows(1);
    size_t used = 0;
    for (size_t at = 0; at < line.size();) {
        const auto byte = static_cast<unsigned char>(line[at]);
        const size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
        unsigned long code = length == 1 ? byte : byte & (0x7fU >> length);
        for (size_t i = 1; i < length; ++i)
            code = code << 6 | (static_cast<unsigned char>(line[at + i]) & 0x3fU);
        const size_t columns =
            (code >= 0x2e80 && code <= 0xa4cf) || (code >= 0xff00 && code <= 0xff60) ? 2 : 1;
        if (used + columns > width) {
            rows.emplace_back();
            used = 0;
        }
        rows.back() += line.substr(at, length);
        used += columns;
        at += length;
    }
    return rows;
}

// From the only row that holds the prompt on, as the terminal shows them.
std::vector<std::string> from_the_prompt(const std::vector<std::string> &rows)
{
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [](const std::string &r) { return r.rfind("Calcul", 0) == 0; });
    const auto again =
        first == rows.end() ? first : std::find_if(first + 1, rows.end(), [](const std::string &r) {
            return r.find("Calcul de") != std::string::npos;
        });
    if (first == rows.end() || again != rows.end())
        return {"(not one prompt)"};
    return {first, rows.end()};
}

// The number that a resizing types, and what Home, Delete, 7 make of it.
std::string typed(const Resizing &r)
{
    return r.line.empty() ? long_number : r.line;
}

std::string edited(const Resizing &r)
{
    return "7" + typed(r).substr(1);
}

// The rows from the prompt's on, as the edited line is to be shown.
std::vector<std::string> expected(const Resizing &r, size_t width)
{
    if (!r.under_a_blank_line)
        return wrapped(prompt + edited(r), width);
    std::vector<std::string> rows = wrapped(edited(r), width);
    rows.insert(rows.begin(), prompt.substr(0, prompt.size() - 1));
    return rows;
}

std::string repeated(const std::string &text, size_t times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

const Resizing resizings[] = {
    {"Widen", {120}},
    {"NarrowThenWidenBack", {40, 80}},
    {"Narrow", {40}},
    {"NarrowTo20", {20}},
    {"WidenThenNarrow", {120, 40}},
    // The cursor on the line's first row, where both kinds of terminal
    // agree on it, but not on the rows below it.
    {"WidenWithTheCursorAtTheStart", {120}, "\x1b[H"},
    {"NarrowWithTheCursorAtTheStart", {40}, "\x1b[H"},
    // Characters two columns wide, one of which cannot start in the last
    // column: the row ends a column early.
    {"NarrowWideCharactersWrappedAtTheMargin", {41}, "", "1." + repeated(han, 40), false, "7"},
    // Prompt and number fill exactly three rows: the cursor is on a fourth.
    {"NarrowExactlyThreeRows", {40}, "", "0." + std::string(211, '1'), false, "7.11111"},
    // The line alone on its rows, under the prompt's; from two rows, where
    // both kinds of terminal put the cursor in the same column.
    {"NarrowUnderABlankLine", {40}, "", "", true},
    {"NarrowUnderABlankLineFromTwoRows", {40}, "", "1." + std::string(88, '1'), true, "7.11111"},
    // Prompt and number fill exactly three rows of the new width: the cursor
    // is in the first column of a fourth.
    {"NarrowToExactlyThreeRows", {40}, "", "1." + std::string(91, '1'), false, "7.11111"},
    // A wide character that could not start in the last column went to the
    // next row, narrowed over it, then widened back.
    {"NarrowOverAWideCharacterPushedOn", {31}, "", "16" + repeated(han, 26) + "ab", false, "76"},
    {"NarrowOverAWideCharacterPushedOnThenWidenBack",
     {27, 80},
     "",
     "16" + repeated(han, 26) + "ab",
     false,
     "76",
     false},
};

// In xterm, which keeps its rows where they are (drawn here by libvterm) and
// says it is there in the environment, answering the program's cursor
// position reports: the line is whole under one prompt, and the rows above
// it are as they were, where both kinds of terminal would put the cursor in
// the same column too.
class ResizeWithoutReflowTest : public testing::TestWithParam<Resizing>
{
};

TEST_P(ResizeWithoutReflowTest, ShowsTheLineWholeUnderOnePrompt)
{
    Launch xterm; // as xterm starts a program
    xterm.env.push_back("XTERM_VERSION=XTerm(379)");
    Terminal term(morvatel(), xterm);
    ASSERT_TRUE(term.wait_for(prompt));
    if (GetParam().under_a_blank_line) {
        term.type("\r");
        ASSERT_TRUE(term.wait_asleep());
    }
    term.type(typed(GetParam()) + GetParam().before);
    ASSERT_TRUE(term.wait_asleep());
    for (const unsigned short width : GetParam().widths) {
        term.resize(width);
        ASSERT_TRUE(term.wait_asleep());
    }
    term.type(home + delete_key + "7");
    ASSERT_TRUE(term.wait_asleep());
    const unsigned short width = GetParam().widths.back();
    const std::vector<std::string> rows = term.shown(), line = expected(GetParam(), width);
    EXPECT_EQ(from_the_prompt(rows), line) << testing::PrintToString(rows);
    ASSERT_GE(rows.size(), 2U);
    EXPECT_EQ(rows[1], "") << "the blank row under the banner: " << testing::PrintToString(rows);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de " + GetParam().reads + " est "), std::string::npos)
        << term.screen();
}

INSTANTIATE_TEST_SUITE_P(Widths, ResizeWithoutReflowTest, testing::ValuesIn(resizings),
                         [](const auto &info) { return std::string(info.param.name); });

// A line taller than the window (20 columns, 5 rows), typed there or left
// so by a resize, is edited anywhere: the screen shows a window of its rows
// that holds the cursor, each row as the line read has it.
struct Tall {
    const char *name;
    std::string number;             // typed first
    bool typed_in_the_small_window; // else at 80 columns, then Home, Right, and the resize
    std::string keys;               // then these
    std::string line;               // the line they make
    size_t first;                   // the first of its rows shown; its last ones when npos
    std::string reads;              // the number read after Enter
};

void PrintTo(const Tall &t, std::ostream *os)
{
    *os << t.name;
}

class TallLineTest : public testing::TestWithParam<Tall>
{
};

TEST_P(TallLineTest, IsEditedAnywhereAndShownAsRead)
{
    const Tall &t = GetParam();
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    if (t.typed_in_the_small_window) {
        term.resize(20, 5);
        ASSERT_TRUE(term.wait_asleep());
    }
    term.type(t.number);
    ASSERT_TRUE(term.wait_asleep());
    if (!t.typed_in_the_small_window) {
        term.type(home + right);
        ASSERT_TRUE(term.wait_asleep());
        term.resize(20, 5);
        ASSERT_TRUE(term.wait_asleep());
    }
    term.type(t.keys);
    ASSERT_TRUE(term.wait_asleep());
    const std::vector<std::string> rows = wrapped(prompt + t.line, 20);
    const size_t first =
        t.first != std::string::npos ? t.first : rows.size() - std::min<size_t>(rows.size(), 5);
    const std::vector<std::string> window(rows.begin() + static_cast<long>(first),
                                          rows.begin() +
                                              static_cast<long>(std::min(rows.size(), first + 5)));
    EXPECT_EQ(term.shown(), window) << "the line's rows: " << testing::PrintToString(rows);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de " + t.reads + " est "), std::string::npos)
        << term.screen();
}

std::string digits(size_t count)
{
    std::string all;
    for (size_t i = 0; i < count; ++i)
        all += static_cast<char>('0' + i % 10);
    return all;
}

const std::string tall = "0." + digits(188);

INSTANTIATE_TEST_SUITE_P(Lines, TallLineTest,
                         testing::Values(
                             // The window follows the cursor up to the row that holds it.
                             Tall{"TypedAtItsStart", tall, true, home + "7", "7" + tall, 1,
                                  "70.0123"},
                             Tall{"TypedAtItsStartThenAtItsEnd", tall, true, home + "7\x1b[F8",
                                  "7" + tall + "8", std::string::npos, "70.0123"},
                             Tall{"CutAfterItsSecondCharacter", tall, true,
                                  "\x01" + right + right +
                                      "\x0b"
                                      "9",
                                  "0.9", 0, "0.9"},
                             Tall{"LeftSoByAResize", tall, false, "7\x1b[F8",
                                  "07" + tall.substr(1) + "8", std::string::npos, "7.01235"},
                             Tall{"MadeTallerBeforeItsEnd", "0." + std::string(68, '1'), true,
                                  home + "222", "2220." + std::string(68, '1'), 0, "2220.11"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Waits until the rows from the prompt's on are `rows`, however late the
// program draws them (after an answer that comes late, or none); the rows
// shown then, to compare.
std::vector<std::string> shown_once(Terminal &term, const std::vector<std::string> &rows,
                                    std::chrono::seconds limit = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (from_the_prompt(term.shown()) != rows && std::chrono::steady_clock::now() < deadline)
        term.wait_until_still(50ms, 1s);
    return from_the_prompt(term.shown());
}

// However the terminal answers where its cursor is (late, as over a far
// link; never; in its other form), the line is shown whole under one
// prompt, a terminal that never answers is taken to keep its rows, and no
// answer reaches the number, the wait or the shell.
struct Answering {
    const char *name;
    std::chrono::milliseconds delay;
    bool answers = true;
    bool question_mark = false;
};

void PrintTo(const Answering &a, std::ostream *os)
{
    *os << a.name;
}

class AnsweringTest : public testing::TestWithParam<Answering>
{
};

TEST_P(AnsweringTest, NoAnswerReachesTheLineTheWaitOrTheShell)
{
    Launch launch;
    launch.answer_delay = GetParam().delay;
    launch.answers = GetParam().answers;
    launch.answers_with_question_mark = GetParam().question_mark;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type(long_number);
    ASSERT_TRUE(term.wait_asleep());
    const auto resized = std::chrono::steady_clock::now();
    term.resize(40);
    // The keys once the line is drawn anew, which waits for the answer.
    EXPECT_EQ(shown_once(term, wrapped(prompt + long_number, 40)),
              wrapped(prompt + long_number, 40))
        << testing::PrintToString(term.shown());
    term.type(home + delete_key + "7");
    EXPECT_EQ(shown_once(term, wrapped(prompt + long_number_edited, 40)),
              wrapped(prompt + long_number_edited, 40))
        << testing::PrintToString(term.shown());

    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    // An answer that is late comes now, during the wait.
    while (std::chrono::steady_clock::now() < resized + GetParam().delay + 500ms)
        ASSERT_TRUE(term.wait_asleep(200ms));
    EXPECT_TRUE(term.wait_asleep()) << "the wait ended with no key pressed";
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.status(), 0);
    EXPECT_NE(term.screen().find("La morvatel de 7.12346 est "), std::string::npos);
    EXPECT_EQ(term.pending_input(), 0) << "an answer was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnsweringTest,
                         testing::Values(Answering{"AtOnce", 0ms},
                                         Answering{"OverAFarLink", 1000ms},
                                         Answering{"AfterTheLineIsRead", 2600ms},
                                         Answering{"InItsOtherForm", 0ms, true, true},
                                         Answering{"Never", 0ms, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Keys typed while the terminal's answer is on its way are edited in their
// order once it has come, across Enter on a blank line too: narrowed to 20
// columns, the prompt takes two rows, and the terminal is asked.
TEST(Terminal, KeysTypedWhileAnAnswerIsAwaitedAreNotLost)
{
    Launch launch;
    launch.answer_delay = 1000ms;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    ASSERT_TRUE(term.wait_asleep());
    term.resize(20);
    ASSERT_TRUE(term.wait_for("\x1b[6n")) << "the terminal was not asked: " << term.screen();
    term.type("\r9");
    ASSERT_TRUE(term.wait_asleep(1500ms)) << term.screen();
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message))
        << "the 9 typed while the answer was awaited is lost: " << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 9 est 3."), std::string::npos) << term.screen();
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
}

// In a locale of another encoding that is installed (Latin-1), the keys are
// read in it: é is one byte, and a character of the line.
TEST(Terminal, ReadsTheKeysInTheLocalesOwnEncoding)
{
    // The locale is made by this machine's localedef for its own C library:
    // a build of another word size reads it not.
    if (std::getenv("MORVATEL_PLATFORM") != nullptr)
        GTEST_SKIP() << "the Latin-1 locale is tried with this machine's own build";
    const std::string locales = LATIN1_LOCPATH;
    if (read_file(locales + "/fr_FR.ISO-8859-1/LC_CTYPE").empty())
        GTEST_SKIP() << "no Latin-1 locale could be made here (Debian: locales)";
    Launch launch;
    launch.env = {"TERM=xterm", "LANG=fr_FR.ISO-8859-1", "LOCPATH=" + locales};
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("\xe9"
              "6" +
              left + left + "1\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 1 est 1."), std::string::npos)
        << "é was not kept as a character: " << term.screen();
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
}

// A Tab takes the one column it is drawn in: once drawn, a move over it
// lands where the screen has the characters.
TEST(Terminal, TabTakesTheColumnItIsDrawnIn)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("1\t6");
    ASSERT_TRUE(term.wait_for_shown(prompt + "1 6")) << term.screen();
    ASSERT_TRUE(term.wait_asleep());
    term.type("\x1b[H9");
    ASSERT_TRUE(term.wait_asleep());
    const std::vector<std::string> rows = term.shown();
    EXPECT_NE(std::find(rows.begin(), rows.end(), prompt + "91 6"), rows.end())
        << testing::PrintToString(rows);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
}

// A Tab stays in the line as a blank that separates, shown as the number
// is read: 16, Tab, 25 reads 16, as piped input does.
TEST(Terminal, TabSeparatesAsItDoesPiped)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("16\t25");
    ASSERT_TRUE(term.wait_asleep());
    EXPECT_EQ(term.shown().back(), prompt + "16 25") << term.screen();
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    EXPECT_NE(term.screen().find("La morvatel de 16 est 4."), std::string::npos) << term.screen();
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
}

// A terminal that never answers is asked once, not at every resize (each
// question would freeze the line for the whole wait), and is taken to keep
// its rows: narrowed over a wrapped line where the two kinds of terminal
// would put the cursor on different rows (80 to 45, and back and forth),
// its line is drawn on its own rows, whole under one prompt, and the blank
// line under the banner stays blank. What follows the wait's key is the
// shell's.
TEST(Terminal, TerminalThatNeverAnswersIsAskedOnceAndKeepsItsRows)
{
    Launch launch;
    launch.answers = false;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type(long_number);
    ASSERT_TRUE(term.wait_asleep());
    for (const unsigned short columns : {45, 50, 45}) {
        term.resize(columns);
        ASSERT_TRUE(term.wait_asleep());
    }
    const std::vector<std::string> rows = term.shown();
    ASSERT_GE(rows.size(), 3u) << testing::PrintToString(rows);
    EXPECT_NE(rows[0].find("********** Mo"), std::string::npos) << testing::PrintToString(rows);
    EXPECT_EQ(rows[1], "") << "the blank line under the banner: " << testing::PrintToString(rows);
    EXPECT_EQ(from_the_prompt(rows), wrapped(prompt + long_number, 45))
        << testing::PrintToString(rows);
    size_t questions = 0;
    for (size_t at = 0; (at = term.screen().find("\x1b[6n", at)) != std::string::npos; ++at)
        ++questions;
    EXPECT_EQ(questions, 1u) << "asked where its cursor is at every resize";

    // Its question's time over, no answer is awaited at the wait: what is
    // typed after the wait's key is the shell's.
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    term.type("ls\r");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.status(), 0);
    EXPECT_EQ(term.pending_input(), 3) << "what followed the key was not left for the shell";
}

// An answer that comes after the key for the wait is taken before the
// program ends, so that it does not land in the shell: from a terminal
// that has answered once, however late (a slow link).
TEST(Terminal, AnswerDueAfterTheKeyIsWaitedFor)
{
    Launch launch;
    launch.answer_delay = 3500ms;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type(long_number);
    ASSERT_TRUE(term.wait_asleep());
    // Its first answer, late, shows that it answers.
    term.resize(45);
    const auto first = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < first + launch.answer_delay + 300ms)
        term.wait_until_still(100ms);
    ASSERT_TRUE(term.wait_asleep());
    const auto resized = std::chrono::steady_clock::now();
    term.resize(40);
    term.type("\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.status(), 0);
    // The terminal answers in its own time, whether the program is there or
    // not: an answer that reached the shell's terminal shows there, echoed.
    const size_t ended = term.screen().size();
    while (std::chrono::steady_clock::now() < resized + launch.answer_delay + 500ms)
        term.wait_until_still(100ms);
    EXPECT_EQ(term.screen().substr(ended), "") << "the answer was left for the shell";
    EXPECT_EQ(term.pending_input(), 0) << "the answer was left for the shell";
}

// tmux, which rewraps wrapped lines to the new width on a resize, as GNOME
// Terminal, Konsole, kitty and Windows Terminal do: a server of its own, the
// program alone in a window of 80 columns and 12 rows.
class Tmux
{
  public:
    static std::string missing()
    {
        return access("/usr/bin/tmux", X_OK) == 0 ? "" : "tmux (Debian: tmux) is not installed";
    }

    explicit Tmux(const std::vector<std::string> &argv)
    {
        char folder[] = "/tmp/morvatel-tmux-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("mkdtemp");
        folder_ = folder;
        std::vector<std::string> start = {"new-session", "-d", "-x",           "80", "-y",
                                          "12",          "--", "/usr/bin/env", "-i", "TERM=xterm",
                                          "LANG=C.UTF-8"};
        start.insert(start.end(), argv.begin(), argv.end());
        tmux(start);
        tmux({"set-option", "-g", "window-size", "manual"});
        const std::string pid = tmux({"display-message", "-p", "#{pane_pid}"}).out;
        pid_ = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
    }
    ~Tmux()
    {
        tmux({"kill-server"});
        unlink((folder_ + "/socket").c_str());
        rmdir(folder_.c_str());
    }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    Outcome tmux(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(),
                         {"/usr/bin/tmux", "-S", folder_ + "/socket", "-f", "/dev/null"});
        return run_piped(arguments, "");
    }
    // The rows shown, without the trailing empty ones.
    std::vector<std::string> shown()
    {
        std::istringstream text(tmux({"capture-pane", "-p"}).out);
        std::vector<std::string> rows;
        for (std::string row; std::getline(text, row);)
            rows.push_back(row);
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
    bool wait_for_shown(const std::string &text)
    {
        for (int i = 0; i < 500; ++i) {
            for (const std::string &row : shown())
                if (row.find(text) != std::string::npos)
                    return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void keys(const std::vector<std::string> &keys, bool literal = false)
    {
        std::vector<std::string> command = {"send-keys"};
        if (literal)
            command.push_back("-l");
        command.insert(command.end(), keys.begin(), keys.end());
        tmux(command);
    }
    // Resizes the window, then waits until the program has taken it in.
    bool resize(unsigned short columns)
    {
        tmux({"resize-window", "-x", std::to_string(columns)});
        for (int i = 0; i < 500; ++i) {
            if (tmux({"display-message", "-p", "#{pane_width}"}).out ==
                std::to_string(columns) + "\n")
                return asleep();
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The pane's program asleep, and the program it started, if any (behind
    // a link that holds back what is typed, both).
    bool asleep()
    {
        std::vector<pid_t> pids = {pid_};
        std::istringstream children(read_file("/proc/" + std::to_string(pid_) + "/task/" +
                                              std::to_string(pid_) + "/children"));
        for (pid_t child; children >> child;)
            pids.push_back(child);
        return wait_asleep(pids, pids.size() == 1 ? 1000ms : 1500ms, 30s);
    }

  private:
    std::string folder_;
    pid_t pid_ = -1;
};

class ResizeWithReflowTest : public testing::TestWithParam<Resizing>
{
};

TEST_P(ResizeWithReflowTest, ShowsTheLineWholeUnderOnePrompt)
{
    if (!Tmux::missing().empty())
        GTEST_SKIP() << Tmux::missing();
    Tmux tmux(morvatel());
    ASSERT_TRUE(tmux.wait_for_shown("Calcul")) << testing::PrintToString(tmux.shown());
    ASSERT_TRUE(tmux.asleep());
    if (GetParam().under_a_blank_line) {
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.asleep());
    }
    const std::string number = typed(GetParam());
    tmux.keys({number}, true);
    // Its last ASCII characters, which a row shows whole.
    const std::string ascii(
        std::find_if(number.rbegin(), number.rend(), [](char c) { return (c & 0x80) != 0; }).base(),
        number.end());
    ASSERT_TRUE(
        tmux.wait_for_shown(ascii.substr(ascii.size() - std::min<size_t>(ascii.size(), 9))));
    ASSERT_TRUE(tmux.asleep());
    if (!GetParam().before.empty()) {
        tmux.keys({GetParam().before}, true);
        ASSERT_TRUE(tmux.asleep());
    }
    for (const unsigned short width : GetParam().widths)
        ASSERT_TRUE(tmux.resize(width));
    tmux.keys({"Home", "DC", "7"});
    ASSERT_TRUE(tmux.asleep());

    const unsigned short width = GetParam().widths.back();
    const std::vector<std::string> rows = tmux.shown();
    EXPECT_EQ(from_the_prompt(rows), expected(GetParam(), width)) << testing::PrintToString(rows);
    if (width >= 80) { // the banner and the empty line under it, as they were
        ASSERT_GE(rows.size(), 2U);
        EXPECT_EQ(rows[0], std::string(32, ' ') + "********** Morvatel **********");
        if (GetParam().blank_row_kept) {
            EXPECT_EQ(rows[1], "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ResizeWithReflowTest, testing::ValuesIn(resizings),
                         [](const auto &info) { return std::string(info.param.name); });

// The same behind a link that holds back what is typed, and the terminal's
// answers, as an ssh session to a far machine does.
class ResizeBehindASlowLinkTest : public testing::TestWithParam<int>
{
};

TEST_P(ResizeBehindASlowLinkTest, ShowsTheLineWholeUnderOnePrompt)
{
    if (!Tmux::missing().empty())
        GTEST_SKIP() << Tmux::missing();
    std::vector<std::string> command = {LAG_EXE, std::to_string(GetParam())};
    for (const std::string &word : morvatel())
        command.push_back(word);
    Tmux tmux(command);
    ASSERT_TRUE(tmux.wait_for_shown("Calcul")) << testing::PrintToString(tmux.shown());
    tmux.keys({long_number}, true);
    ASSERT_TRUE(tmux.wait_for_shown(long_number.substr(long_number.size() - 10)));
    ASSERT_TRUE(tmux.asleep());
    ASSERT_TRUE(tmux.resize(40));
    tmux.keys({"Home", "DC", "7"});
    ASSERT_TRUE(tmux.asleep());
    EXPECT_EQ(from_the_prompt(tmux.shown()), wrapped(prompt + long_number_edited, 40))
        << testing::PrintToString(tmux.shown());
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, ResizeBehindASlowLinkTest, testing::Values(400, 1000));

// Where no editor can serve, the line is read as the terminal delivers it:
// the escape codes of an arrow stay in it, and the program writes none.
struct Plain {
    const char *name;
    std::vector<std::string> env;
};

class PlainReadingTest : public testing::TestWithParam<Plain>
{
};

TEST_P(PlainReadingTest, ReadsTheLineAsTyped)
{
    Launch launch;
    launch.env = GetParam().env;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("12" + left + "3\r");
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.screen(), banner + prompt + "12^[[D3\r\n\r\nLa morvatel de 12 est 3.4641.\r\n" +
                                 wait_message + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PlainReadingTest,
    testing::Values(Plain{"DumbTerminal", {"TERM=dumb", "LANG=C.UTF-8"}},
                    Plain{"EmptyTerminalType", {"TERM=", "LANG=C.UTF-8"}},
                    Plain{"NoTerminalType", {"LANG=C.UTF-8"}},
                    // Terminals that cannot move their cursor up.
                    Plain{"PrintingTerminal", {"TERM=tty33", "LANG=C.UTF-8"}},
                    Plain{"GlassTerminal", {"TERM=glasstty", "LANG=C.UTF-8"}},
                    Plain{"LinePrinter", {"TERM=lpr", "LANG=C.UTF-8"}},
                    Plain{"DumbWithColours", {"TERM=dumb-emacs-ansi", "LANG=C.UTF-8"}},
                    // Emacs's shell buffer, whatever TERM it names.
                    Plain{"EmacsShell",
                          {"TERM=xterm-256color", "LANG=C.UTF-8", "INSIDE_EMACS=29.1,comint"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A key typed ahead, before the wait has begun, is not the key it waits for.
class TypedAheadTest : public testing::TestWithParam<Plain>
{
};

TEST_P(TypedAheadTest, KeyTypedBeforeTheMessageDoesNotEndTheWait)
{
    Launch launch;
    launch.env = GetParam().env;
    Terminal term(morvatel(), launch);
    ASSERT_TRUE(term.wait_for(prompt));
    term.type("9\rxz"); // pasted at once: two keys after Enter
    ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    EXPECT_TRUE(term.wait_asleep()) << "the wait has ended on a key typed ahead";
    term.type("y");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_EQ(term.status(), 0);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TypedAheadTest,
                         testing::Values(Plain{"Editor", Launch().env},
                                         Plain{"DumbTerminal", {"TERM=dumb", "LANG=C.UTF-8"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// As "pause" and read -n1 do, the wait takes one key and leaves what was
// typed after it for whoever reads next: the shell gets "ls" and Enter.
// The key may be a letter or a whole mouse report, one in xterm's UTF-8
// mode included, whose values past 95 take two bytes.
TEST(Terminal, TheWaitTakesOneKeyAndLeavesTheRestForTheShell)
{
    for (const std::string key : {"x", "\x1b[M \xc2\x84%"}) {
        Terminal term(morvatel());
        ASSERT_TRUE(term.wait_for(prompt));
        term.type("9\r");
        ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
        ASSERT_TRUE(term.wait_for_key_mode());
        term.type(key + "ls\r");
        ASSERT_TRUE(term.wait_exit());
        EXPECT_EQ(term.status(), 0);
        EXPECT_EQ(term.pending_input(), 3)
            << "\"ls\" and Enter left unread for the shell, after " << testing::PrintToString(key);
        EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    }
}

// A key pressed as soon as the message shows ends the wait, however late
// the program goes on after writing it: here every write of the program's
// returns 100 ms late (strace's fault injection), as on a loaded machine.
TEST(Terminal, KeyPressedAsTheMessageShowsEndsTheWait)
{
    const std::vector<std::string> strace = {"/usr/bin/strace",
                                             "-f",
                                             "-qq",
                                             "-o",
                                             "/dev/null",
                                             "-e",
                                             "trace=write",
                                             "-e",
                                             "inject=write:delay_exit=100000"};
    std::vector<std::string> probe = strace;
    probe.push_back("/bin/true");
    const Outcome tried = run_piped(probe, "");
    if (tried.status != 0)
        GTEST_SKIP() << "strace cannot delay a program's writes here (Debian: strace; ptrace "
                        "allowed): "
                     << tried.err;
    std::vector<std::string> argv = strace;
    for (const std::string &word : morvatel())
        argv.push_back(word);

    // In a sanitized build, LeakSanitizer checks at the end by tracing the
    // program, which cannot be traced twice: it is off here.
    Launch launch;
    launch.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    Terminal term(argv, launch);
    ASSERT_TRUE(term.wait_for(prompt, 30s)) << term.screen();
    term.type("9\r");
    ASSERT_TRUE(term.wait_for(wait_message, 30s)) << term.screen();
    term.type("x");
    EXPECT_TRUE(term.wait_exit(30s)) << "the key typed once the message showed was lost";
    EXPECT_EQ(term.status(), 0);
}

TEST(Terminal, OutputToAFileReadsThePlainLine)
{
    char path[] = "/tmp/morvatel-output-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Launch launch;
    launch.output_file = path;
    Terminal term(morvatel(), launch);
    term.type("12" + left + "3\r");
    ASSERT_TRUE(term.wait_for_key_mode()) << term.screen();
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    const std::string written = read_file(path);
    unlink(path);
    EXPECT_EQ(written, "\t\t\t\t********** Morvatel ********** \n\n" + prompt +
                           "\nLa morvatel de 12 est 3.4641.\n" + wait_message + "\n");
    EXPECT_EQ(term.screen(), "12^[[D3\r\n") << "only the terminal's own echo";
    EXPECT_EQ(term.status(), 0);
}

// An interactive bash with job control, which has started the program and
// typed `number` at its prompt, in a terminal that answers this late.
std::unique_ptr<Terminal> under_bash(const std::string &number,
                                     std::chrono::milliseconds answer_delay = 0ms)
{
    Launch launch;
    launch.env.push_back("PS1=$ ");
    launch.answer_delay = answer_delay;
    auto shell = std::make_unique<Terminal>(
        std::vector<std::string>{"/bin/bash", "--norc", "--noprofile", "-i"}, launch);
    std::string command;
    for (const std::string &word : morvatel())
        command += word + " ";
    if (shell->wait_for("$ ")) {
        shell->type(command + "\r");
        if (shell->wait_for(prompt)) {
            shell->type(number);
            shell->wait_for(prompt + number);
        }
    }
    return shell;
}

// Where no shell does job control (the program is its terminal's first, as
// in tmux's new-session, docker run -it or ssh -t), Ctrl-Z stops nothing:
// the line stays as it is, under one prompt, and is edited on.
TEST(JobControl, CtrlZWhereNoShellControlsJobsLeavesTheLineAsItIs)
{
    const std::string digits = "0.123456789012345678901234567890123";
    for (const auto &[typed, after, line] :
         {std::tuple<std::string, std::string, std::string>{"12", left + "3", "132"},
          {digits, "\x1b[F" + left + left + "9", "0.1234567890123456789012345678901923"}}) {
        SCOPED_TRACE(typed);
        Terminal term(morvatel());
        ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
        term.type(typed);
        ASSERT_TRUE(term.wait_for_shown(prompt + typed)) << term.screen();
        term.type("\x1a");
        ASSERT_TRUE(term.wait_asleep());
        term.type(after + "\r");
        ASSERT_TRUE(term.wait_for(wait_message)) << term.screen();
        const std::vector<std::string> rows = render(term.screen());
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string &r) { return r.rfind("Calcul", 0) == 0; }),
                  1)
            << testing::PrintToString(rows);
        EXPECT_NE(std::find(rows.begin(), rows.end(), prompt + line), rows.end())
            << testing::PrintToString(rows);
        term.type("x");
        ASSERT_TRUE(term.wait_exit());
    }
}

// Ctrl-Z and fg under a shell with job control, as a user does it: the
// program comes back with its line or its message shown again.
TEST(JobControl, StopAndResumeShowTheLineAndTheMessageAgain)
{
    const std::unique_ptr<Terminal> bash = under_bash("12");
    Terminal &shell = *bash;
    ASSERT_NE(shell.screen().find(prompt + "12"), std::string::npos) << shell.screen();

    // Twice in a row, then once right after a resize: each time the
    // program stops with the user's modes and comes back with its line.
    for (const bool resized : {false, false, true}) {
        const size_t before = shell.screen().size();
        if (resized)
            shell.resize(60);
        shell.type("\x1a");
        ASSERT_TRUE(shell.wait_for("Stopped", 10s, before)) << shell.screen();
        const size_t stopped = shell.screen().size();
        shell.type("fg\r");
        ASSERT_TRUE(shell.wait_for(prompt + "12", 10s, stopped)) << shell.screen();
    }
    shell.type(left + "3\r");
    ASSERT_TRUE(shell.wait_for(wait_message)) << shell.screen();

    const size_t waiting = shell.screen().size();
    shell.type("\x1a");
    ASSERT_TRUE(shell.wait_for("Stopped", 10s, waiting)) << shell.screen();
    const size_t stopped_again = shell.screen().size();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_for(wait_message, 10s, stopped_again))
        << "the message must be shown again: " << shell.screen();
    shell.type("x");
    ASSERT_TRUE(shell.wait_for(wait_message + "\r\n", 10s, stopped_again)) << shell.screen();
    ASSERT_TRUE(shell.wait_for("$ ", 10s, shell.screen().rfind(wait_message))) << shell.screen();
    shell.type("echo status=$?\r");
    ASSERT_TRUE(shell.wait_for("status=0")) << shell.screen();
    EXPECT_NE(shell.screen().find("La morvatel de 132 est 11.4891."), std::string::npos);
    shell.type("exit\r");
    ASSERT_TRUE(shell.wait_exit());
}

// Continued in the background (bg), the job stops again at once, as a
// program that reads the terminal does, and leaves the shell's modes alone;
// brought back (fg), it takes the terminal again and shows its line, edited
// with the usual keys.
TEST(JobControl, ContinuedInTheBackgroundItWaitsForTheForeground)
{
    const std::unique_ptr<Terminal> bash = under_bash("12");
    Terminal &shell = *bash;
    ASSERT_NE(shell.screen().find(prompt + "12"), std::string::npos) << shell.screen();
    shell.type("\x1a");
    ASSERT_TRUE(shell.wait_for("Stopped")) << shell.screen();
    const size_t stopped = shell.screen().size();
    shell.type("bg\r");
    ASSERT_TRUE(shell.wait_for(" &\r\n", 10s, stopped)) << shell.screen();
    ASSERT_TRUE(shell.wait_for("$ ", 10s, shell.screen().rfind(" &\r\n"))) << shell.screen();
    // The shell's modes, once it sleeps reading its next line.
    ASSERT_TRUE(shell.wait_asleep());
    const termios shells = shell.modes();
    const size_t asked = shell.screen().size();
    shell.type("echo still\r");
    ASSERT_TRUE(shell.wait_for("\rstill\r\n", 10s, asked)) << shell.screen();
    ASSERT_TRUE(shell.wait_asleep());
    EXPECT_TRUE(same_modes(shell.modes(), shells)) << "the job changed the shell's modes";
    shell.type("jobs\r");
    ASSERT_TRUE(shell.wait_for("Stopped", 10s, asked)) << shell.screen();
    const size_t back = shell.screen().size();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_for(prompt + "12", 10s, back)) << shell.screen();
    ASSERT_TRUE(shell.wait_for_key_mode());
    shell.type(left + "3\r");
    ASSERT_TRUE(shell.wait_for(wait_message, 10s, back)) << shell.screen();
    EXPECT_NE(shell.screen().find("La morvatel de 132 est 11.4891.", back), std::string::npos)
        << shell.screen().substr(back);
    shell.type("x");
    ASSERT_TRUE(shell.wait_for("$ ", 10s, shell.screen().rfind(wait_message))) << shell.screen();
    shell.type("exit\r");
    ASSERT_TRUE(shell.wait_exit());
}

// A stopped job that is killed ends at once, as its shell's terminal is not
// its to restore: at the prompt and at the wait, by SIGTERM and SIGHUP.
TEST(JobControl, AStoppedJobThatIsKilledEnds)
{
    const std::unique_ptr<Terminal> bash = under_bash("12");
    Terminal &shell = *bash;
    ASSERT_NE(shell.screen().find(prompt + "12"), std::string::npos) << shell.screen();
    std::string command;
    for (const std::string &word : morvatel())
        command += word + " ";
    for (const auto &[kill, said] : {std::pair<std::string, std::string>{"kill %1", "Terminated"},
                                     {"kill -HUP %1", "Hangup"}}) {
        const size_t before = shell.screen().size();
        shell.type("\x1a");
        ASSERT_TRUE(shell.wait_for("Stopped", 10s, before)) << shell.screen();
        const size_t stopped = shell.screen().size();
        shell.type(kill + "\r");
        // The shell tells of the job's end at its next command.
        bool ended = false;
        for (int i = 0; i < 10 && !ended; ++i) {
            shell.type("jobs\r");
            ended = shell.wait_for(said, 1s, stopped);
        }
        ASSERT_TRUE(ended) << "the killed job did not end: " << shell.screen();
        // Again at the wait.
        const size_t next = shell.screen().size();
        shell.type(command + "\r");
        ASSERT_TRUE(shell.wait_for(prompt, 10s, next)) << shell.screen();
        shell.type("4\r");
        ASSERT_TRUE(shell.wait_for(wait_message, 10s, next)) << shell.screen();
    }
    shell.type("x");
    ASSERT_TRUE(shell.wait_for("$ ", 10s, shell.screen().rfind(wait_message))) << shell.screen();
    shell.type("exit\r");
    ASSERT_TRUE(shell.wait_exit());
}

// Ctrl-C or Ctrl-Z while the terminal's answer is on its way: the program
// lets the answer come first (within a terminal's time to answer), so that
// the shell, which reads next, never gets it.
class SignalledTest : public testing::TestWithParam<const char *>
{
};

TEST_P(SignalledTest, LeavesNoLateAnswerForTheShell)
{
    const std::unique_ptr<Terminal> bash = under_bash(long_number, 1000ms);
    Terminal &shell = *bash;
    ASSERT_NE(shell.screen().find(prompt + "1.1234"), std::string::npos) << shell.screen();
    ASSERT_TRUE(shell.wait_asleep());
    const size_t before = shell.screen().size();
    shell.resize(40);
    ASSERT_TRUE(shell.wait_for("\x1b[6n", 10s, before)) << "not asked: " << shell.screen();
    const auto asked = std::chrono::steady_clock::now();
    shell.type(GetParam());
    ASSERT_TRUE(shell.wait_for("$ ", 10s, before)) << shell.screen();
    while (std::chrono::steady_clock::now() < asked + 1500ms)
        shell.wait_until_still(100ms, 1s);
    const size_t back = shell.screen().size();
    shell.type("echo said ok\r");
    EXPECT_TRUE(shell.wait_for("\rsaid ok\r\n", 10s, back))
        << "a late answer reached the shell: " << shell.screen().substr(back);
    // A stopped job makes bash refuse the first exit.
    shell.type("kill %1 2>/dev/null; exit\r");
    shell.wait_until_still(200ms);
    shell.type("exit\r");
    ASSERT_TRUE(shell.wait_exit());
}

INSTANTIATE_TEST_SUITE_P(Keys, SignalledTest, testing::Values("\x03", "\x1a"),
                         [](const auto &info) {
                             return std::string(info.param[0] == '\x03' ? "CtrlC" : "CtrlZ");
                         });

// Resized while stopped, the program is not told (the shell has the
// terminal then): after fg, the line is drawn, and edited, for the width
// the terminal has now.
TEST(JobControl, ResizedWhileStoppedTheLineIsEditedAtTheNewWidth)
{
    const std::unique_ptr<Terminal> bash = under_bash("25");
    Terminal &shell = *bash;
    ASSERT_NE(shell.screen().find(prompt + "25"), std::string::npos) << shell.screen();
    shell.type("\x1a");
    ASSERT_TRUE(shell.wait_for("Stopped")) << shell.screen();
    const size_t stopped = shell.screen().size();
    shell.resize(20);
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_for("25", 10s, stopped)) << shell.screen();
    shell.wait_until_still(500ms);
    shell.type(home + "3");
    shell.wait_until_still(500ms);
    const std::vector<std::string> rows = shell.shown();
    const auto last = std::find_if(rows.rbegin(), rows.rend(),
                                   [](const std::string &r) { return r.rfind("Calcul", 0) == 0; });
    ASSERT_NE(last, rows.rend()) << testing::PrintToString(rows);
    EXPECT_EQ(std::vector<std::string>(last.base() - 1, rows.end()), wrapped(prompt + "325", 20))
        << testing::PrintToString(rows);
    shell.type("\r");
    ASSERT_TRUE(shell.wait_for(wait_message, 10s, stopped)) << shell.screen();
    EXPECT_NE(shell.screen().find("La morvatel de 325 est "), std::string::npos);
    shell.type("x");
    ASSERT_TRUE(shell.wait_for("$ ", 10s, shell.screen().rfind(wait_message))) << shell.screen();
    shell.type("exit\r");
    ASSERT_TRUE(shell.wait_exit());
}

} // namespace
