// The console on POSIX systems: termios for single unechoed keys, signal
// handlers that give the terminal back, and plain reads and writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/disk.h"

namespace delve::platform {

namespace {

constexpr int STATUS_OUTPUT_LOST = 1;  // standard output failed for good
constexpr int SCREEN_ROWS = MAP_ROWS + 1;

termios saved_mode;                       // the terminal as we found it
termios game_mode;                        // single keys, no echo
volatile sig_atomic_t have_terminal = 0;  // standard input is a terminal we changed
volatile sig_atomic_t game_running = 0;   // the game's mode belongs on the terminal
volatile sig_atomic_t mode_applied = 0;   // the game's mode is on the terminal now
const char* program_name = "delve";

// Runs `change` on the terminal with SIGTTOU blocked: a process that is not
// in the terminal's foreground group would otherwise be stopped by it.
// Async-signal-safe.
template <typename Change>
void with_ttou_blocked(Change change) {
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    change();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void set_mode(const termios& mode) {
    with_ttou_blocked([&mode] {
        while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) < 0 && errno == EINTR) {
        }
    });
}

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Puts the game's mode on the terminal if it belongs there; `again` applies it
// even if it was applied before, for whoever held the terminal meanwhile may
// have changed it. A game in the background waits for its turn: the shell
// owns the terminal until then.
void apply_game_mode(bool again) {
    if (have_terminal && game_running && (again || !mode_applied) && in_foreground()) {
        // Flag first: a signal arriving during the change must restore.
        mode_applied = 1;
        set_mode(game_mode);
    }
}

// Discards the keys that have arrived on the terminal and not been read.
// Async-signal-safe.
void discard_unread() {
    with_ttou_blocked([] { tcflush(STDIN_FILENO, TCIFLUSH); });
}

// Gives the terminal its own mode back. The final restore also discards keys
// typed ahead and not read: the rest of a key of several bytes whose first
// byte closed an ending ("[5~" of Page Up), or keys typed after it. That is
// done before the mode changes, so that the shell's line editing never sees
// them, and again after. Idempotent and async-signal-safe.
void restore_mode(bool final) {
    if (final) game_running = 0;
    if (!mode_applied) return;
    mode_applied = 0;
    if (final) discard_unread();
    set_mode(saved_mode);
    if (final) discard_unread();
}

// Termination and crash signals: restore the terminal, then let the signal's
// default action run (SA_RESETHAND already put it back), so the exit status
// and any core dump tell the truth. The signal is blocked while we run; it is
// delivered again as soon as we return.
void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    restore_mode(true);
    raise(sig);
    // cppcheck-suppress unreachableCode ; raise returns: `sig` is blocked here
    errno = saved_errno;
}

// Ctrl-Z: give the shell its mode, stop, and take the game's mode back on
// resuming. Nothing is redrawn: the screen the player saw is still there.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    restore_mode(false);
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);  // stops here until SIGCONT
    // cppcheck-suppress unreachableCode ; raise returns once we are continued
    struct sigaction again {};
    again.sa_handler = on_stop_signal;
    sigemptyset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
    apply_game_mode(false);
    errno = saved_errno;
}

// Resumed after a stop we did not see (SIGSTOP), or brought to the foreground.
void on_continue(int) {
    const int saved_errno = errno;
    apply_game_mode(true);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// As `install`, but a signal that was ignored when the process started stays
// ignored: `nohup`, or a shell without job control starting a background
// command, ignores SIGHUP, or SIGINT and SIGQUIT, on purpose.
void install_unless_ignored(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) return;
    install(sig, handler, flags);
}

void install_handlers() {
    // A closed standard output (a pipe whose reader has gone) raises SIGPIPE.
    // We handle it as the other termination signals rather than ignore it: the
    // game ends at once, the terminal is restored, and the status says SIGPIPE,
    // as for any writer in a pipeline. Other write errors, and EPIPE when our
    // parent chose to ignore SIGPIPE, are checked in write_output.
    constexpr int termination[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    for (const int sig : termination) install_unless_ignored(sig, on_fatal_signal, SA_RESETHAND);
    // A crash is never ignored: its default action (and core dump) runs
    // right after the terminal is restored.
    constexpr int crash[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
    for (const int sig : crash) install(sig, on_fatal_signal, SA_RESETHAND);
    install_unless_ignored(SIGTSTP, on_stop_signal, 0);
    install(SIGCONT, on_continue, SA_RESTART);
}

void warn_if_small() {
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0) return;
    if (size.ws_col == 0 || size.ws_row == 0) return;  // size unknown
    if (size.ws_col >= MAP_COLS && size.ws_row >= SCREEN_ROWS) return;
    std::fprintf(stderr, "%s: the terminal is %dx%d; the game needs at least %dx%d\n", program_name,
                 size.ws_col, size.ws_row, MAP_COLS, SCREEN_ROWS);
}

// Waits until `fd` is ready for `events`; false when it never will be.
bool wait_ready(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return (ready.revents & (POLLERR | POLLNVAL)) == 0;
}

int read_key(void*) {
    unsigned char key = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &key, 1);
        if (n == 1) return key;
        if (n == 0) return KEY_END;
        if (errno == EINTR) continue;
        // Standard input left non-blocking by another program: wait, never spin.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(STDIN_FILENO, POLLIN)) {
            continue;
        }
        return KEY_END;  // a hung-up terminal, or no input at all
    }
}

void write_output(void*, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_ready(STDOUT_FILENO, POLLOUT)) {
            continue;
        }
        // The output is gone (a terminal that went away): nobody can see the
        // game any more, so end it now rather than play on blind.
        console_close();
        std::_Exit(STATUS_OUTPUT_LOST);
    }
}

}  // namespace

void console_open(const char* program) {
    program_name = program;
    install_handlers();
    warn_if_small();
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) < 0) return;
    game_mode = saved_mode;
    game_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // keys one by one, unechoed
    game_mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);          // Enter reads as 13
    game_mode.c_cc[VMIN] = 1;                                    // block for one key
    game_mode.c_cc[VTIME] = 0;                                   // with no timeout
    // ISIG stays on so Ctrl-C and Ctrl-Z still work; OPOST stays on so a line
    // end still returns the carriage.
    have_terminal = 1;
    game_running = 1;
    std::atexit(console_close);
    apply_game_mode(false);
}

void console_close() {
    restore_mode(true);
}

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

KeySource console_keys() {
    return KeySource{nullptr, read_key};
}

OutputSink console_output() {
    return OutputSink{nullptr, write_output};
}

int sync_to_disk(std::FILE* stream) {
    errno = 0;
    if (fsync(fileno(stream)) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

bool sync_folder_to_disk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace delve::platform
