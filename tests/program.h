// Runs the built program, either through pipes or on a pseudo-terminal, and
// gives back exactly the bytes it wrote. Every wait has a deadline, so a
// program that hangs makes the test fail instead of stalling the suite; the
// deadlines given here are for the program run natively, and stretched for
// one run under emulation (LinuxBuild::patience).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

using namespace std::chrono_literals;

// The platform's view of one finished run.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // as waitpid() gives it
};

enum class Output { pipe, full_disk, closed, closed_pipe };

// How standard input is fed: `late` is written `delay` after `input`, and a
// non-blocking input is one that another program left so (O_NONBLOCK).
struct Feed {
    std::string late;
    std::chrono::milliseconds delay{0};
    bool nonblocking = false;
};

// Starts argv with `input` on standard input (then end of input) and waits
// for it to end. Output::full_disk sends standard output to /dev/full,
// Output::closed_pipe to a pipe whose reader has gone.
Outcome run_piped(const std::vector<std::string> &argv, const std::string &input,
                  Output output = Output::pipe, std::chrono::seconds limit = 20s,
                  const Feed &feed = {});

// How a program is started on a pseudo-terminal.
struct Launch {
    // The whole environment: a known terminal type and a UTF-8 locale.
    std::vector<std::string> env = {"TERM=xterm", "LANG=C.UTF-8"};
    std::vector<int> ignored; // signals ignored from the start, as nohup does
    std::string output_file;  // standard output to this file instead of the terminal
    // Standard output on a second terminal of its own, which
    // Terminal::hang_up_output() hangs up, so that writes to it fail.
    bool output_on_second_terminal = false;
    // The terminal is the program's controlling one (it is its session's
    // leader); when false, it is standard input and output all the same,
    // as after setsid or su.
    bool controlling = true;
    unsigned short columns = 80; // the terminal's width
    unsigned short rows = 24;    // and height
    bool size_unsaid = false;    // the pseudo-terminal says 0x0, as some runtimes leave it
    bool nonblocking = false;    // the terminal left non-blocking (O_NONBLOCK) by another program
    // How the terminal answers a cursor position report: this much later
    // (as over a far link), never, or in its other form (ESC [ ? row ; col R).
    std::chrono::milliseconds answer_delay{0};
    bool answers = true;
    bool answers_with_question_mark = false;
};

// argv on a fresh pseudo-terminal, as its session leader, with standard
// input, output and error on the terminal. A terminal that does not reflow
// (libvterm, as xterm) follows what the program writes as it comes, and
// answers its cursor position reports as a terminal does.
class Terminal
{
  public:
    explicit Terminal(const std::vector<std::string> &argv, const Launch &launch = {});
    ~Terminal(); // kills the program if it is still running
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Reads the screen until `text` has appeared in it at `from` or after;
    // false on timeout.
    bool wait_for(const std::string &text, std::chrono::seconds limit = 10s, size_t from = 0);
    // The same, for `text` as the screen shows it (see render() below), for
    // programs that draw their lines piece by piece and move the cursor.
    bool wait_for_shown(const std::string &text, std::chrono::seconds limit = 10s);
    // Waits until the program has written nothing for `quiet`.
    void wait_until_still(std::chrono::milliseconds quiet, std::chrono::seconds limit = 10s);
    // Waits until the program has slept through `still` without once being
    // woken (no context switch, no output), as a program blocked on its
    // input does and one that polls for it does not; false on timeout. It
    // reads the kernel's counts, the same for a program run under qemu.
    bool wait_asleep(std::chrono::milliseconds still = 1000ms, std::chrono::seconds limit = 10s);
    // Waits until the terminal is in non-canonical mode without echo.
    bool wait_for_key_mode(std::chrono::seconds limit = 10s);
    void type(const std::string &keys);
    // Hangs up the second terminal that standard output is on: what the
    // program writes there fails from now on (EIO).
    void hang_up_output();
    // Changes the terminal's size, which signals the foreground program;
    // the rows stay where they are, cut at the new width, as in xterm.
    void resize(unsigned short columns, unsigned short rows = 24);
    // What the terminal shows now: one string a row, without trailing
    // blanks, to the last row with text.
    std::vector<std::string> shown() const;
    // Waits for the end of the program, answering it meanwhile; false on
    // timeout.
    bool wait_exit(std::chrono::seconds limit = 10s);

    const std::string &screen() const
    {
        return screen_;
    }
    int status() const
    {
        return status_;
    }
    pid_t pid() const
    {
        return pid_;
    }
    termios modes() const;
    // The terminal's modes before the program started.
    const termios &initial_modes() const
    {
        return initial_modes_;
    }
    int pending_input() const; // bytes typed that nobody has read

  private:
    void read_available(int timeout_ms);
    void answer(const std::string &answer); // as the launch says
    void deliver_due_answers();
    // Reads the screen until done() holds; false on timeout.
    bool wait_until(const std::function<bool()> &done, std::chrono::seconds limit);

    int master_ = -1;
    int slave_ = -1; // kept open so that the screen stays readable after the end
    int output_master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string screen_;
    termios initial_modes_{};
    std::shared_ptr<struct VTerm> live_; // the terminal as it is now
    Launch launch_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> answers_;
};

bool same_modes(const termios &a, const termios &b);

// Waits until process `pid` has slept through `still` without once being
// woken, as Terminal::wait_asleep() does for its own program; false on
// timeout.
bool wait_asleep(pid_t pid, std::chrono::milliseconds still = 1000ms,
                 std::chrono::seconds limit = 10s);
// The same for several processes at once: none woken through `still`.
bool wait_asleep(const std::vector<pid_t> &pids, std::chrono::milliseconds still,
                 std::chrono::seconds limit);

// The Linux build under test: this machine's own, or one built for another
// kind of machine and run under qemu user-mode emulation, as the environment
// variable MORVATEL_PLATFORM names it (linux-arm64, linux-armhf, linux-armel); CTest runs
// the same tests once for each build that can run here, and reports the
// others as skipped, with the reason.
struct LinuxBuild {
    std::string name; // linux-x86_64, linux-arm64, linux-armhf, linux-armel
    std::string exe;  // the binary
    std::vector<std::string>
        argv;            // what starts it, with its emulator and processor if it needs one
    std::string machine; // its ELF machine, as readelf names it
    bool release;        // built as a release, hardened and static
    bool static_pie;     // static-pie, not plainly static
    // How many times longer than natively its tests wait before they call
    // it a hang: measured from how long a program of the build takes to
    // start here (under emulation, inside an emulated machine, ...).
    long patience;
};
const LinuxBuild &linux_build();

// Runs a tool that must succeed (a failure is the test's), for what it
// prints.
Outcome tool(const std::vector<std::string> &argv);

// Whether `text` holds `part`.
bool has(const std::string &text, const std::string &part);

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::string &path);

// The program's command line, with these arguments.
std::vector<std::string> morvatel(const std::vector<std::string> &arguments = {});

// The command that starts the 32-bit Windows exe under wine, in its own
// prefix and environment, with French as the system's language.
std::vector<std::string> windows_command();
// How that command is started on a pseudo-terminal, for wine's console.
Launch windows_console();

// What a terminal `columns` wide and `rows` high shows after receiving
// `bytes`, drawn by libvterm: one string a row, without trailing blanks,
// from the first row that scrolled off the top to the last row with text.
std::vector<std::string> render(const std::string &bytes, size_t columns = 80, size_t rows = 24);

// The same, as the screen is at the end: exactly `rows` rows, without
// trailing blanks, and where the cursor stands (from 0).
struct Screen {
    std::vector<std::string> rows;
    int row = 0, column = 0;
};
Screen screen_after(const std::string &bytes, size_t columns, size_t rows);
