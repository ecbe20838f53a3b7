#include "program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int milliseconds_left(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

[[noreturn]] void exec(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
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
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

} // namespace

Outcome run_piped(const std::vector<std::string> &argv, const std::string &input, Output output,
                  std::chrono::seconds limit)
{
    signal(SIGPIPE, SIG_IGN); // a program that stops reading early is not an error here
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        fail("pipe");

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        if (output == Output::closed)
            close(STDOUT_FILENO);
        else if (output == Output::full_disk)
            dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        else
            dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec(argv);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    const int process = pidfd_open(pid, 0);
    if (process < 0)
        fail("pidfd_open");
    for (int fd : {in[1], out[0], err[0]})
        fcntl(fd, F_SETFL, O_NONBLOCK);

    // Something the program started may hold the pipes open after it ends
    // (wine's server does): once it has ended, all it wrote is in the pipes.
    Outcome run;
    size_t written = 0;
    int to_child = input.empty() ? (close(in[1]), -1) : in[1];
    bool out_open = true, err_open = true, running = true;
    const auto deadline = Clock::now() + limit;
    while (running) {
        pollfd fds[] = {{process, POLLIN, 0},
                        {out_open ? out[0] : -1, POLLIN, 0},
                        {err_open ? err[0] : -1, POLLIN, 0},
                        {to_child, POLLOUT, 0}};
        const int left = milliseconds_left(deadline);
        if (left == 0 || poll(fds, 4, left) == 0) {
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
            const ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        if (fds[0].revents) {
            waitpid(pid, &run.status, 0);
            running = false;
        }
    }
    drain(out[0], run.out);
    drain(err[0], run.err);
    if (to_child >= 0)
        close(to_child);
    close(out[0]);
    close(err[0]);
    close(process);
    return run;
}

Terminal::Terminal(const std::vector<std::string> &argv, const std::vector<int> &ignored)
{
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) < 0)
        fail("openpty");
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(slave_, fd);
        close(master_);
        close(slave_);
        for (int s : ignored)
            signal(s, SIG_IGN);
        exec(argv);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
}

Terminal::~Terminal()
{
    if (status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

void Terminal::read_available(int timeout_ms)
{
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) > 0)
        drain(master_, screen_);
}

bool Terminal::wait_for(const std::string &text, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (screen_.find(text) == std::string::npos) {
        const int left = milliseconds_left(deadline);
        if (left == 0)
            return false;
        read_available(left);
    }
    return true;
}

bool Terminal::wait_for_key_mode(std::chrono::seconds limit)
{
    // The terminal tells nobody when its modes change, so look every few ms.
    const auto deadline = Clock::now() + limit;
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

bool Terminal::wait_exit(std::chrono::seconds limit)
{
    const int process = pidfd_open(pid_, 0);
    if (process < 0)
        fail("pidfd_open");
    pollfd fd{process, POLLIN, 0};
    const bool ended = poll(&fd, 1, static_cast<int>(limit.count() * 1000)) > 0;
    close(process);
    if (ended) {
        waitpid(pid_, &status_, 0);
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
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
