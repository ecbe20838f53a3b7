// Runs the built program, either through pipes or on a pseudo-terminal, and
// gives back exactly the bytes it wrote. Every wait has a deadline, so a
// program that hangs makes the test fail instead of stalling the suite.
#pragma once

#include <chrono>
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

enum class Output { pipe, full_disk, closed };

// Starts argv with `input` on standard input (then end of input) and waits
// for it to end. Output::full_disk sends standard output to /dev/full.
Outcome run_piped(const std::vector<std::string> &argv, const std::string &input,
                  Output output = Output::pipe, std::chrono::seconds limit = 20s);

// argv on a fresh pseudo-terminal, as its session leader, with standard
// input, output and error on the terminal; `ignored` signals are ignored
// from the start, as nohup does.
class Terminal
{
  public:
    explicit Terminal(const std::vector<std::string> &argv, const std::vector<int> &ignored = {});
    ~Terminal(); // kills the program if it is still running
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Reads the screen until `text` has appeared in it; false on timeout.
    bool wait_for(const std::string &text, std::chrono::seconds limit = 10s);
    // Waits until the terminal is in non-canonical mode without echo.
    bool wait_for_key_mode(std::chrono::seconds limit = 10s);
    void type(const std::string &keys);
    // Waits for the end of the program; false on timeout.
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
    int pending_input() const; // bytes typed that nobody has read

  private:
    void read_available(int timeout_ms);

    int master_ = -1;
    int slave_ = -1; // kept open so that the screen stays readable after the end
    pid_t pid_ = -1;
    int status_ = -1;
    std::string screen_;
};

bool same_modes(const termios &a, const termios &b);
