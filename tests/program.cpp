/*
 * Runs programs for the tests in two ways and reads back what they print. run_piped() feeds a
 * child through pipes and collects both its outputs until it ends or the deadline passes. Terminal
 * starts one on a pseudo-terminal and gathers its bytes in screen_ while a live libvterm follows;
 * what libvterm replies is queued and written back as input once due. Those answers go out while a
 * method is reading or waiting for the exit, so a test must keep calling these. render() and
 * screen_after() replay bytes on a fresh libvterm instead.
 */
#include "program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/pidfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the call that failed, before anything else can change it.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int milliseconds_left(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // poll() takes a negative timeout as no limit at all, so a deadline that has passed gives 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The deadlines are there to catch a hang, not to time the program: each is
// ample for the program run natively, and stretched by the patience of the
// build under test (see linux_build()).
std::chrono::seconds stretched(std::chrono::seconds limit)
{
    return limit * linux_build().patience;
}

[[noreturn]] void exec(const std::vector<std::string> &argv,
                       const std::vector<std::string> *env = nullptr)
{
    std::vector<char *> args, vars;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // An ignored signal stays ignored through exec, and run_piped() ignores SIGPIPE in the tests'
    // process: the program must start with the default.
    signal(SIGPIPE, SIG_DFL);
    if (env) {
        for (const auto &v : *env)
            vars.push_back(const_cast<char *>(v.c_str()));
        vars.push_back(nullptr);
        execve(args[0], args.data(), vars.data());
    } else {
        execv(args[0], args.data());
    }
    // Reached when exec failed. _exit() leaves alone the buffers and exit handlers copied from the
    // parent; 127 is what a shell gives for a command it cannot find.
    _exit(127);
}

// Appends what fd has to give without blocking; false once it is at its end.
bool drain(int fd, std::string &into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // Zero is the end of the file and gives false; EAGAIN means empty for now and gives true,
        // as does EINTR, which leaves the rest for a later call. fd must be non-blocking, or the
        // read after the last byte would hang.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

} // namespace

Outcome run_piped(const std::vector<std::string> &argv, const std::string &input, Output output,
                  std::chrono::seconds limit, const Feed &feed)
{
    signal(SIGPIPE, SIG_IGN); // a program that stops reading early is not an error here
    limit = stretched(limit);
    int in[2], out[2], err[2];
    // O_CLOEXEC takes the six ends away from the program when it starts, while the copies made by
    // dup2() stay. A program that kept in[1] would hold its own input open and wait for an end
    // that never comes.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        fail("pipe");

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        if (feed.nonblocking)
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        if (output == Output::closed_pipe)
            close(out[0]);
        if (output == Output::closed)
            close(STDOUT_FILENO);
        else if (output == Output::full_disk)
            dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        else
            dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec(argv);
    }
    // The child's ends must go here: while the parent held out[1] and err[1], their read ends
    // would not come to an end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (output == Output::closed_pipe) { // the reader is gone before the first write
        close(out[0]);
        out[0] = -1;
    }
    // A pidfd turns readable when the process ends, so one poll() can wait for that and the pipes
    // together.
    const int process = pidfd_open(pid, 0);
    if (process < 0)
        fail("pidfd_open");
    // A blocking write to a full pipe would hang if the program were itself stuck writing output
    // that nobody reads meanwhile.
    for (int fd : {in[1], out[0], err[0]})
        fcntl(fd, F_SETFL, O_NONBLOCK);

    // Something the program started may hold the pipes open after it ends
    // (wine's server does): once it has ended, all it wrote is in the pipes.
    Outcome run;
    size_t written = 0;
    std::string to_write = input;
    const bool late = !feed.late.empty();
    const auto late_time = Clock::now() + feed.delay;
    int to_child = to_write.empty() && !late ? (close(in[1]), -1) : in[1];
    bool out_open = out[0] >= 0, err_open = true, running = true;
    const auto deadline = Clock::now() + limit;
    while (running) {
        // The late part is added once: with input "12" and late "3", the size is 2 until the delay
        // is over and 3 from then on, which makes this test false.
        if (late && to_write.size() == input.size() && written == input.size() &&
            Clock::now() >= late_time)
            to_write += feed.late; // the rest of the input, after its delay
        // An empty pipe can be written to at any moment, so POLLOUT is asked for only when bytes
        // are left; the loop would spin otherwise. poll() passes over the slots that hold -1.
        const bool writing = to_child >= 0 && written < to_write.size();
        pollfd fds[] = {{process, POLLIN, 0},
                        {out_open ? out[0] : -1, POLLIN, 0},
                        {err_open ? err[0] : -1, POLLIN, 0},
                        {writing ? to_child : -1, POLLOUT, 0}};
        int left = milliseconds_left(deadline);
        // Wakes up for the late part. At least 1 ms, because 0 is taken below for the deadline.
        if (late && to_write.size() == input.size())
            left = std::min(left, std::max(milliseconds_left(late_time), 1));
        const int ready = left == 0 ? 0 : poll(fds, 4, left);
        if (ready == 0 && Clock::now() < deadline)
            continue; // time to write the rest
        if (ready == 0) {
            // The child is reaped even when killed, and -1 marks it in the status. What it wrote
            // before is still read after the loop.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            run.status = -1;
            run.err += "[killed after " + std::to_string(limit.count()) + " s]";
            break;
        }
        if (fds[1].revents)
            out_open = drain(out[0], run.out);
        if (fds[2].revents)
            err_open = drain(err[0], run.err);
        if (fds[3].revents) {
            const ssize_t n = write(to_child, to_write.data() + written, to_write.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Closing is what gives the program the end of its input, so it waits for the late
            // part if there is one. A failed write means that the program no longer reads.
            if (n < 0 ||
                (written == to_write.size() && (!late || to_write.size() > input.size()))) {
                close(to_child);
                to_child = -1;
            }
        }
        if (fds[0].revents) {
            waitpid(pid, &run.status, 0);
            running = false;
        }
    }
    if (out[0] >= 0)
        drain(out[0], run.out);
    drain(err[0], run.err);
    if (to_child >= 0)
        close(to_child);
    if (out[0] >= 0)
        close(out[0]);
    close(err[0]);
    close(process);
    return run;
}

Terminal::Terminal(const std::vector<std::string> &argv, const Launch &launch) : launch_(launch)
{
    // A size of 0 by 0 is what a terminal that does not know its size reports; the live terminal
    // below still gets the launch's.
    const unsigned short none = 0;
    const winsize size{launch.size_unsaid ? none : launch.rows,
                       launch.size_unsaid ? none : launch.columns, 0, 0};
    // The parent keeps the slave open as well: modes() and pending_input() ask it, and the master
    // goes on giving the last output after the program has ended instead of failing.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0)
        fail("openpty");
    initial_modes_ = modes();
    int output_slave = -1;
    if (launch.output_on_second_terminal &&
        openpty(&output_master_, &output_slave, nullptr, nullptr, &size) < 0)
        fail("openpty");
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        setsid();
        if (launch.controlling)
            ioctl(slave_, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(slave_, fd);
        if (output_slave >= 0) {
            dup2(output_slave, STDOUT_FILENO);
            close(output_slave);
            close(output_master_);
        }
        if (!launch.output_file.empty())
            dup2(open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                 STDOUT_FILENO);
        // openpty() sets no close-on-exec flag, so these are closed by hand. A master left open in
        // the program would keep the terminal from hanging up when the parent closes its own.
        close(master_);
        close(slave_);
        // The flag belongs to the open terminal, not to the descriptor, so it also holds for the
        // standard error and the parent's slave_.
        if (launch.nonblocking)
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        for (int s : launch.ignored)
            signal(s, SIG_IGN);
        const rlimit no_core{0, 0}; // Ctrl-\ ends the program without a core file
        setrlimit(RLIMIT_CORE, &no_core);
        exec(argv, &launch.env);
    }
    if (output_slave >= 0)
        close(output_slave);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    live_.reset(vterm_new(launch.rows, launch.columns), vterm_free);
    if (!live_)
        throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(live_.get(), 1);
    vterm_screen_reset(vterm_obtain_screen(live_.get()), 1);
}

Terminal::~Terminal()
{
    // status_ is still -1 when wait_exit() has not taken the child's status. After it has, the pid
    // may belong to another process and must not be killed.
    if (status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    if (output_master_ >= 0)
        close(output_master_);
}

void Terminal::hang_up_output()
{
    close(output_master_);
    output_master_ = -1;
}

void Terminal::read_available(int timeout_ms)
{
    deliver_due_answers();
    if (!answers_.empty()) // wake up for the next answer that falls due
        timeout_ms = std::min(timeout_ms, std::max(1, milliseconds_left(answers_.front().first)));
    pollfd fd{master_, POLLIN, 0};
    const int ready = poll(&fd, 1, timeout_ms);
    deliver_due_answers();
    if (ready <= 0)
        return;
    const size_t before = screen_.size();
    drain(master_, screen_);
    // The live terminal follows, and answers what asks it for an answer (a
    // cursor position report) as a terminal does, through its input.
    vterm_input_write(live_.get(), screen_.data() + before, screen_.size() - before);
    char bytes[256];
    for (size_t n; (n = vterm_output_read(live_.get(), bytes, sizeof bytes)) > 0;)
        answer(std::string(bytes, n));
}

void Terminal::answer(const std::string &bytes)
{
    if (!launch_.answers)
        return;
    std::string sent = bytes;
    // "\x1b[12;1R" becomes "\x1b[?12;1R". The prefix test comes first, so back() is not called on
    // an empty string.
    if (launch_.answers_with_question_mark && sent.rfind("\x1b[", 0) == 0 && sent.back() == 'R')
        sent.insert(2, "?");
    // The delay is the same for each, so the queue stays in the order in which the answers fall
    // due and looking at the front is enough.
    answers_.emplace_back(Clock::now() + launch_.answer_delay, sent);
    deliver_due_answers();
}

void Terminal::deliver_due_answers()
{
    while (!answers_.empty() && answers_.front().first <= Clock::now()) {
        const std::string &sent = answers_.front().second;
        if (write(master_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
            fail("answer to the program");
        // After the write, since `sent` refers into the entry erased here.
        answers_.erase(answers_.begin());
    }
}

bool Terminal::wait_until(const std::function<bool()> &done, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + stretched(limit);
    // The condition is tested before the time, so what is already there counts even when the limit
    // has passed.
    while (!done()) {
        const int left = milliseconds_left(deadline);
        if (left == 0)
            return false;
        read_available(left);
    }
    return true;
}

bool Terminal::wait_for(const std::string &text, std::chrono::seconds limit, size_t from)
{
    // Searches the raw bytes from offset `from`, escape sequences included: text broken up by a
    // cursor move is not found here, but is by wait_for_shown(), which draws the bytes first.
    return wait_until([&] { return screen_.find(text, from) != std::string::npos; }, limit);
}

bool Terminal::wait_for_shown(const std::string &text, std::chrono::seconds limit)
{
    return wait_until(
        [&] {
            std::string shown;
            for (const auto &row : render(screen_))
                shown += row + "\n";
            return shown.find(text) != std::string::npos;
        },
        limit);
}

void Terminal::wait_until_still(std::chrono::milliseconds quiet, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + stretched(limit);
    // Beginning one above the size makes the loop read at least once; it ends when a read brings
    // nothing new.
    for (size_t seen = screen_.size() + 1; seen != screen_.size() && Clock::now() < deadline;) {
        seen = screen_.size();
        read_available(static_cast<int>(quiet.count()));
    }
}

namespace
{

// The process's state letter and the times it has given up or lost the
// processor; empty once it is gone.
std::string sleep_record(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, record;
    // The second test takes both the voluntary and the nonvoluntary count. A process that is gone
    // has no file to open, so nothing is read.
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0 || line.find("ctxt_switches:") != std::string::npos)
            record += line + "\n";
    return record;
}

} // namespace

bool Terminal::wait_asleep(std::chrono::milliseconds still, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + stretched(limit);
    while (Clock::now() < deadline) {
        const std::string before = sleep_record(pid_);
        const size_t shown = screen_.size();
        if (before.find("State:\tS") == std::string::npos) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // Waits by reading, so that the program is not held up by a full terminal and gets its
        // answers.
        read_available(static_cast<int>(still.count()));
        // The letter alone could be S both times with a run in between; a switch count that goes
        // from 12 to 13 gives that away.
        if (sleep_record(pid_) == before && screen_.size() == shown)
            return true;
    }
    return false;
}

bool wait_asleep(pid_t pid, std::chrono::milliseconds still, std::chrono::seconds limit)
{
    return wait_asleep(std::vector<pid_t>{pid}, still, limit);
}

bool wait_asleep(const std::vector<pid_t> &pids, std::chrono::milliseconds still,
                 std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + stretched(limit);
    while (Clock::now() < deadline) {
        std::string before;
        for (const pid_t pid : pids)
            before += sleep_record(pid);
        size_t sleeping = 0; // every one of them, asleep now
        // A process that has gone gives no line, so the number falls short and the wait goes on to
        // its limit. ++at steps past the match just found.
        for (size_t at = 0; (at = before.find("State:\tS", at)) != std::string::npos; ++at)
            ++sleeping;
        if (sleeping != pids.size()) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        std::this_thread::sleep_for(still);
        std::string after;
        for (const pid_t pid : pids)
            after += sleep_record(pid);
        if (after == before)
            return true;
    }
    return false;
}

bool Terminal::wait_for_key_mode(std::chrono::seconds limit)
{
    // The terminal tells nobody when its modes change, so look every few ms.
    const auto deadline = Clock::now() + stretched(limit);
    while (modes().c_lflag & (ICANON | ECHO)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void Terminal::type(const std::string &keys)
{
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        fail("write to terminal");
}

void Terminal::resize(unsigned short columns, unsigned short rows)
{
    // TIOCSWINSZ has the kernel send SIGWINCH to the terminal's foreground processes, so the live
    // terminal takes the new size first, ready for what they draw.
    vterm_set_size(live_.get(), rows, columns);
    const winsize size{rows, columns, 0, 0};
    if (ioctl(master_, TIOCSWINSZ, &size) < 0)
        fail("TIOCSWINSZ");
}

bool Terminal::wait_exit(std::chrono::seconds limit)
{
    const int process = pidfd_open(pid_, 0);
    if (process < 0)
        fail("pidfd_open");
    const auto deadline = Clock::now() + stretched(limit);
    pollfd fd{process, POLLIN, 0};
    bool ended = false;
    while (!ended && Clock::now() < deadline) {
        // Answers still fall due while the program ends.
        int slice = std::min(50, milliseconds_left(deadline));
        if (!answers_.empty())
            slice = std::min(slice, std::max(1, milliseconds_left(answers_.front().first)));
        ended = poll(&fd, 1, slice) > 0;
        deliver_due_answers();
    }
    close(process);
    if (ended) {
        waitpid(pid_, &status_, 0);
        // The last output goes to screen_ alone; the live terminal, and so shown(), stays as it
        // was before.
        drain(master_, screen_); // a read, unlike poll, waits for the terminal's own queue
    }
    return ended;
}

termios Terminal::modes() const
{
    termios t{};
    if (tcgetattr(slave_, &t) < 0)
        fail("tcgetattr");
    return t;
}

int Terminal::pending_input() const
{
    int n = 0;
    if (ioctl(slave_, FIONREAD, &n) < 0)
        fail("FIONREAD");
    return n;
}

bool same_modes(const termios &a, const termios &b)
{
    // Member by member: memcmp() over the whole struct would also compare its padding and c_line.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace
{

LinuxBuild select_linux_build()
{
#if defined(__x86_64__)
    LinuxBuild native{"linux-x86_64",
                      MORVATEL_EXE,
                      {MORVATEL_EXE},
                      "Advanced Micro Devices X86-64",
                      MORVATEL_RELEASE,
                      true,
                      1};
#elif defined(__aarch64__)
    LinuxBuild native{
        "linux-arm64", MORVATEL_EXE, {MORVATEL_EXE}, "AArch64", MORVATEL_RELEASE, true, 1};
#elif defined(__arm__)
    LinuxBuild native{
        "linux-armhf", MORVATEL_EXE, {MORVATEL_EXE}, "ARM", MORVATEL_RELEASE, false, 1};
#endif
    // Each with its emulator and the processor it emulates, empty where this
    // machine runs it natively.
    const struct {
        LinuxBuild build;
        const char *run;
        const char *cpu;
    } cross[] = {
        {{"linux-arm64", LINUX_ARM64_EXE, {}, "AArch64", true, true, LINUX_ARM64_PATIENCE},
         LINUX_ARM64_RUN,
         LINUX_ARM64_CPU},
        {{"linux-armhf", LINUX_ARMHF_EXE, {}, "ARM", true, false, LINUX_ARMHF_PATIENCE},
         LINUX_ARMHF_RUN,
         LINUX_ARMHF_CPU},
        {{"linux-armel", LINUX_ARMEL_EXE, {}, "ARM", true, false, LINUX_ARMEL_PATIENCE},
         LINUX_ARMEL_RUN,
         LINUX_ARMEL_CPU},
    };

    const char *chosen = std::getenv("MORVATEL_PLATFORM");
    // Tested before the table, so that on an ARM machine its own platform name gives the native
    // build and not the one in `cross`.
    if (chosen == nullptr || chosen == native.name)
        return native;
    for (const auto &c : cross) {
        if (chosen != c.build.name)
            continue;
        LinuxBuild build = c.build;
        // Gives {run, "-cpu", cpu, exe} with an emulator and {exe} without.
        if (*c.run != '\0')
            build.argv.insert(build.argv.end(), {c.run, "-cpu", c.cpu});
        build.argv.push_back(build.exe);
        return build;
    }
    throw std::invalid_argument(std::string("MORVATEL_PLATFORM: unknown platform ") + chosen);
}

} // namespace

const LinuxBuild &linux_build()
{
    static const LinuxBuild build = select_linux_build();
    return build;
}

Outcome tool(const std::vector<std::string> &argv)
{
    Outcome run = run_piped(argv, "");
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that has one
    // to return. The outcome goes back even after a failure.
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
    return run;
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::vector<std::string> morvatel(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = linux_build().argv;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::vector<std::string> windows_command()
{
    return {WINDOWS_X86_RUN, WINDOWS_X86_EXE};
}

Launch windows_console()
{
    Launch launch;
    launch.env = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    return launch;
}

namespace
{

// A cell's characters as UTF-8.
std::string utf8(const VTermScreenCell &cell)
{
    std::string text;
    for (size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const uint32_t c = cell.chars[i];
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // For é, U+E9: 0xe9 >> 6 is 3, giving c3, and the low six bits are 0x29, giving a9.
            text += static_cast<char>(0xc0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xe0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            text += static_cast<char>(0xf0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    // A cell never written to holds no character; a blank in its place keeps the later columns
    // where they are.
    return text.empty() ? " " : text;
}

// One row of cells as text, without its trailing blanks; the cell after a
// wide character is its second half.
std::string row_text(const std::function<VTermScreenCell(int)> &cell, int columns)
{
    std::string text;
    for (int column = 0; column < columns;) {
        const VTermScreenCell c = cell(column);
        text += utf8(c);
        column += c.width > 1 ? c.width : 1;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

} // namespace

std::vector<std::string> render(const std::string &bytes, size_t columns, size_t rows)
{
    using Screen = std::unique_ptr<VTerm, decltype(&vterm_free)>;
    const Screen terminal(vterm_new(static_cast<int>(rows), static_cast<int>(columns)), vterm_free);
    if (!terminal)
        throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(terminal.get(), 1);
    VTermScreen *screen = vterm_obtain_screen(terminal.get());

    // The rows that scroll off the top, as a terminal's scrollback keeps them.
    std::vector<std::string> shown;
    VTermScreenCallbacks callbacks{};
    // A lambda without captures can serve as a C callback, so the vector travels in `user`.
    // Returning 1 tells libvterm that the row was taken.
    callbacks.sb_pushline = [](int cols, const VTermScreenCell *cells, void *user) {
        static_cast<std::vector<std::string> *>(user)->push_back(
            row_text([cells](int column) { return cells[column]; }, cols));
        return 1;
    };
    // Set before the bytes go in, or the first rows to scroll off would be lost; libvterm keeps
    // the pointers, so both objects must last until the write is done.
    vterm_screen_set_callbacks(screen, &callbacks, &shown);
    vterm_screen_reset(screen, 1);
    vterm_input_write(terminal.get(), bytes.data(), bytes.size());

    for (int row = 0; row < static_cast<int>(rows); ++row)
        shown.push_back(row_text(
            [screen, row](int column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
                return cell;
            },
            static_cast<int>(columns)));
    while (!shown.empty() && shown.back().empty())
        shown.pop_back();
    return shown;
}

Screen screen_after(const std::string &bytes, size_t columns, size_t rows)
{
    using Handle = std::unique_ptr<VTerm, decltype(&vterm_free)>;
    const Handle terminal(vterm_new(static_cast<int>(rows), static_cast<int>(columns)), vterm_free);
    if (!terminal)
        throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(terminal.get(), 1);
    VTermScreen *screen = vterm_obtain_screen(terminal.get());
    vterm_screen_reset(screen, 1);
    vterm_input_write(terminal.get(), bytes.data(), bytes.size());
    Screen shown;
    // Every row is kept, blank ones too, and those that scroll off are not, so rows[i] is the
    // screen's row i and matches the cursor's row. render() differs on both counts.
    for (int row = 0; row < static_cast<int>(rows); ++row)
        shown.rows.push_back(row_text(
            [screen, row](int column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
                return cell;
            },
            static_cast<int>(columns)));
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.get()), &cursor);
    shown.row = cursor.row;
    shown.column = cursor.col;
    return shown;
}

std::vector<std::string> Terminal::shown() const
{
    int rows = 0, columns = 0;
    vterm_get_size(live_.get(), &rows, &columns);
    VTermScreen *screen = vterm_obtain_screen(live_.get());
    std::vector<std::string> shown;
    for (int row = 0; row < rows; ++row)
        shown.push_back(row_text(
            [screen, row](int column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
                return cell;
            },
            columns));
    // The blank rows at the bottom are dropped, so the result may be shorter than the terminal is
    // high.
    while (!shown.empty() && shown.back().empty())
        shown.pop_back();
    return shown;
}
