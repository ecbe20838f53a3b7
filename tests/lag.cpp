// morvatel_lag MILLISECONDS COMMAND...: runs COMMAND on a pseudo-terminal of
// its own inside the current terminal, and holds back everything typed, and
// every answer the terminal gives (a cursor position report), by
// MILLISECONDS before COMMAND gets it, as an ssh session to a far machine
// does. The window's size is passed on at once.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace
{

using Clock = std::chrono::steady_clock;
// The SIGWINCH handler only raises this flag; the main loop clears it and does the resizing
// itself, outside the handler.
volatile sig_atomic_t resized = 0;

void copy_size(int to)
{
    winsize size{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0)
        ioctl(to, TIOCSWINSZ, &size);
}

// A write may take only part of the bytes, so it goes on from `done`; an interrupted write is
// tried again, any other failure gives up the rest.
void write_all(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const auto lag = std::chrono::milliseconds(std::atol(argv[1]));
    const int first = 2;

    termios user{};
    // False when the input is not a terminal: the child then gets default settings, and nothing is
    // made raw or restored.
    const bool terminal = tcgetattr(STDIN_FILENO, &user) == 0;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, terminal ? &user : nullptr, nullptr);
    if (child < 0)
        return 2;
    if (child == 0) {
        execvp(argv[first], argv + first);
        _exit(127);
    }
    copy_size(master);
    struct sigaction on_resize = {};
    on_resize.sa_handler = [](int) { resized = 1; };
    sigaction(SIGWINCH, &on_resize, nullptr);
    // Raw, so that keys such as Ctrl-C arrive here as bytes and are delayed too; COMMAND's own
    // terminal, set up from `user` before this, gives them their meaning and does the echo.
    if (terminal) {
        termios raw = user;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    // The lag is the same for all, so entries fall due in the order they were read and only the
    // front needs looking at.
    std::deque<std::pair<Clock::time_point, std::string>> pending;
    for (bool open = true; open;) {
        if (resized) {
            resized = 0;
            copy_size(master);
        }
        while (!pending.empty() && pending.front().first <= Clock::now()) {
            write_all(master, pending.front().second);
            pending.pop_front();
        }
        int timeout = -1; // until the next thing held back falls due
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                pending.front().first - Clock::now());
            // The cast drops fractions: 2.7 ms left gives 2, and the 1 added makes poll wait 3
            // rather than wake early. The max matters because a negative timeout would wait
            // without limit.
            timeout = static_cast<int>(std::max<long>(0, left.count())) + 1;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
        // A signal interrupts poll; going round again lets the top of the loop see `resized`.
        if (poll(fds, 2, timeout) < 0)
            continue;
        char buffer[4096];
        if (fds[0].revents) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                pending.emplace_back(Clock::now() + lag,
                                     std::string(buffer, static_cast<size_t>(n)));
            }
        }
        if (fds[1].revents) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            // On Linux this read fails once no process holds the child's side open, which ends the
            // loop.
            if (n <= 0)
                open = false;
            else
                write_all(STDOUT_FILENO, std::string(buffer, static_cast<size_t>(n)));
        }
    }
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &user);
    int status = 0;
    waitpid(child, &status, 0);
    // As shells report it: a command killed by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
