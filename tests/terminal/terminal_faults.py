#!/usr/bin/env python3
"""The game on a real terminal (a pseudo-terminal), under the faults a user's
terminal meets: signals, suspend and resume, closed output, hang-ups, input
left non-blocking, background process groups, small windows and typed-ahead
keys.

Each case runs the game on a fresh pty with this process acting as the shell:
it leads the pty's session, puts the game in a process group of its own and
makes that group the foreground one, as a job-control shell does. Every case
then checks the exit status (or the stopped state), the whole termios record
before and after, that no input is left unread on the terminal, and that the
game used little CPU while it sat waiting.

Deterministic games come from `delve-lab replay --seed N` on the pty; what it
prints there must equal what it prints with the same keys from a pipe (line
ends aside: the terminal turns "\\n" into "\\r\\n").

Usage: terminal_faults.py BUILD_DIR CASE...|all
       terminal_faults.py --list
"""

import contextlib
import errno
import fcntl
import os
import resource
import select
import signal
import struct
import sys
import tempfile
import termios
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = None  # set in main
TIMEOUT = 20.0  # seconds; only a guard against hangs, never a measurement

# A window the game fits in, and one it does not.
BIG = (24, 80)
SMALL = (20, 60)

# CPU the game may use while it sits blocked for IDLE seconds: a game that
# spins burns nearly all of it.
IDLE = 1.0
IDLE_CPU_LIMIT = 0.25
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Signals whose default action dumps core, and the core size allowed for them.
CORE_SIGNALS = (signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE)
CORE_LIMIT = 256 << 20

STARVE = b"5" * 100  # standing still 100 turns starves from any start
VICTORY_SEED = 123
with open(os.path.join(HERE, "..", "golden", "victory.keys"), "rb") as keys_file:
    VICTORY_KEYS = keys_file.read()  # wins from seed 123; the last key is the exit status


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(done, what, step=lambda: time.sleep(0.02), timeout=TIMEOUT):
    """Runs `step` until `done()`; fails with `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not done():
        check(time.monotonic() < deadline, f"{what} (waited {timeout:.0f} s)")
        step()


def reap(pid, deadline, what):
    """Waits for a child to end by `deadline`; returns its status and rusage."""
    while True:
        ended, status, rusage = os.wait4(pid, os.WNOHANG)
        if ended:
            return status, rusage
        check(time.monotonic() < deadline, what)
        time.sleep(0.01)


def read_within(fd, deadline, what, size=65536):
    """One read from a pipe, failing with `what` if nothing comes (not even
    its end) by `deadline`."""
    ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
    check(ready, f"{what} (waited {TIMEOUT:.0f} s)")
    return os.read(fd, size)


def lab():
    return os.path.join(BUILD, "delve-lab")


def delve():
    return os.path.join(BUILD, "delve")


# ---------------------------------------------------------------------------
# Reference runs: the same seed and keys from a pipe.

def spawn_replay_on_pipe(seed):
    """Starts delve-lab replay with pipes for its input and output; returns
    (pid, input's write end, output's read end)."""
    r_in, w_in = os.pipe()
    r_out, w_out = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.dup2(r_in, 0)
            os.dup2(w_out, 1)
            for fd in (r_in, w_in, r_out, w_out):
                os.close(fd)
            reset_signals()
            os.execv(lab(), [lab(), "replay", "--seed", str(seed)])
        finally:
            os._exit(127)
    os.close(r_in)
    os.close(w_out)
    return pid, w_in, r_out


def finish_replay_on_pipe(pid, w_in, r_out, out=b""):
    """Closes the input of a spawned replay, reads its output to the end and
    reaps it; returns (everything it printed, status)."""
    os.close(w_in)
    deadline = time.monotonic() + TIMEOUT
    try:
        while chunk := read_within(r_out, deadline, "delve-lab replay on a pipe never finished"):
            out += chunk
        status, _ = reap(pid, deadline, "delve-lab replay on a pipe closed its output but never ended")
    except Failure:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        raise
    finally:
        os.close(r_out)
    return out, status


def replay_on_pipe(seed, keys):
    """Runs delve-lab replay with the keys on a pipe; returns (stdout, status)."""
    pid, w_in, r_out = spawn_replay_on_pipe(seed)
    os.write(w_in, keys)  # far less than a pipe holds: never blocks
    return finish_replay_on_pipe(pid, w_in, r_out)


def outputs_before_each_key(seed, keys):
    """What delve-lab replay on a pipe has printed when it waits for each key
    of `keys`, from one run: the key is written only once the game sleeps in
    its read, by when everything before it has been written out."""
    pid, w_in, r_out = spawn_replay_on_pipe(seed)
    out = b""
    before = []

    def drain():
        nonlocal out
        while select.select([r_out], [], [], 0)[0]:
            chunk = os.read(r_out, 65536)
            if not chunk:
                return
            out += chunk

    def waiting():
        drain()
        return blocked_reading(pid)

    try:
        for k in range(len(keys)):
            wait_until(waiting, f"delve-lab replay on a pipe never asked for key {k + 1}",
                       step=lambda: time.sleep(0.001))
            drain()
            before.append(out)
            os.write(w_in, keys[k:k + 1])
    except Failure:
        os.kill(pid, signal.SIGKILL)
        raise
    finally:
        finish_replay_on_pipe(pid, w_in, r_out)
    return before


def reset_signals():
    """What a shell does before exec: default dispositions, nothing blocked.
    (Python ignores SIGPIPE, and ignored signals survive exec.)"""
    for sig in (signal.SIGPIPE, signal.SIGHUP, signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGINT,
                signal.SIGQUIT, signal.SIGXFSZ, signal.SIGCHLD):
        signal.signal(sig, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


# ---------------------------------------------------------------------------
# The terminal and the game on it.

def game_mode_of(mode):
    """The mode the game puts on the terminal, derived from the one it found."""
    game = [list(x) if isinstance(x, list) else x for x in mode]
    game[0] &= ~termios.ICRNL
    game[3] &= ~(termios.ICANON | termios.ECHO)
    game[6][termios.VMIN] = 1
    game[6][termios.VTIME] = 0
    return game


def normalize(output):
    return output.replace(b"\r\n", b"\n")


def cpu_seconds(pid):
    """User plus system CPU of a live (or not yet reaped) process."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


class Terminal:
    """A pty led by this process, like a login shell's terminal."""

    def __init__(self, size=BIG):
        self.master, self.slave = os.openpty()
        self.slave_name = os.ttyname(self.slave)
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))
        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
        # The mode a shell leaves for its commands: a cooked, echoing line
        # discipline. Make it unusual in ways the game must not disturb.
        mode = termios.tcgetattr(self.slave)
        mode[0] |= termios.ICRNL | termios.IXON
        mode[1] |= termios.OPOST | termios.ONLCR
        mode[3] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.ECHOE | termios.ECHOK
        mode[6][termios.VMIN] = 1
        mode[6][termios.VTIME] = 0
        mode[6][termios.VERASE] = b"\x08"
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.shell_mode = termios.tcgetattr(self.slave)
        self.output = b""
        self.hung_up = False

    def mode(self):
        return termios.tcgetattr(self.slave)

    def give_foreground(self, pgid):
        os.tcsetpgrp(self.slave, pgid)

    def take_foreground(self):
        os.tcsetpgrp(self.slave, os.getpgrp())

    def type(self, keys):
        os.write(self.master, keys)

    def pump(self, wait):
        """Collects output for up to `wait` seconds (and on while it keeps
        coming, within TIMEOUT); True if any came."""
        got = False
        deadline = time.monotonic() + wait + TIMEOUT
        ready, _, _ = select.select([self.master], [], [], wait)
        while ready:
            check(time.monotonic() < deadline, f"the output never stops; last {tail(self.output)!r}")
            try:
                chunk = os.read(self.master, 65536)
            except OSError as error:  # EIO: every slave descriptor is closed
                if error.errno != errno.EIO:
                    raise
                chunk = b""
            if not chunk:
                self.hung_up = True
                return got
            self.output += chunk
            got = True
            ready, _, _ = select.select([self.master], [], [], 0)
        return got

    def expect(self, text, what):
        """Reads until the transcript (line ends normalized) equals `text`."""
        deadline = time.monotonic() + TIMEOUT
        while normalize(self.output) != text:
            seen = normalize(self.output)
            if len(seen) > len(text) or not text.startswith(seen):
                raise Failure(f"{what}: the transcript differs from the pipe's at byte "
                              f"{first_difference(seen, text)}: got {tail(seen)!r}, "
                              f"expected {tail(text)!r}")
            check(time.monotonic() < deadline, f"{what}: timed out; got {tail(seen)!r}")
            if not self.pump(0.1) and self.hung_up:
                raise Failure(f"{what}: the terminal closed early; got {tail(seen)!r}")

    def first_screen(self):
        """Reads until a whole first screen (23 lines) is there."""
        wait_until(lambda: normalize(self.output).count(b"\n") >= 23, "no first screen",
                   step=lambda: self.pump(0.1))

    def unread_input(self):
        """Bytes typed on the terminal that nobody read. The shell's mode is
        canonical, where a partial line is not readable, so look in a raw
        mode for a moment."""
        mode = self.mode()
        raw = [list(x) if isinstance(x, list) else x for x in mode]
        raw[3] &= ~termios.ICANON
        raw[6][termios.VMIN] = 0
        raw[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        try:
            return os.read(self.slave, 4096)
        finally:
            termios.tcsetattr(self.slave, termios.TCSANOW, mode)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def tail(data, n=60):
    return data[-n:]


class Game:
    """The game as a job of this shell."""

    started = []  # every game, so that none outlives a failed case

    def __init__(self, term, argv, foreground=True, stdin="tty", stdout="tty",
                 stdin_nonblocking=False, ignored=(), core_dir=None):
        self.term = term
        self.stderr_r, stderr_w = os.pipe()
        self.stdout_r = None
        stdout_w = None
        if stdout == "pipe":
            self.stdout_r, stdout_w = os.pipe()
        stdin_fd = None
        if stdin == "tty":
            stdin_fd = term.slave
        else:
            stdin_fd = os.open(stdin, os.O_RDONLY)
        if stdin_nonblocking:
            flags = fcntl.fcntl(stdin_fd, fcntl.F_GETFL)
            fcntl.fcntl(stdin_fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.stdin_fd = stdin_fd
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setpgid(0, 0)
                if foreground:
                    os.tcsetpgrp(term.slave, os.getpid())  # SIGTTOU is ignored here
                os.dup2(stdin_fd, 0)
                os.dup2(stdout_w if stdout_w is not None else term.slave, 1)
                os.dup2(stderr_w, 2)
                os.closerange(3, 256)
                reset_signals()
                if core_dir is not None:  # let a crash leave its core, out of the way
                    os.chdir(core_dir)
                    resource.setrlimit(resource.RLIMIT_CORE, (CORE_LIMIT, CORE_LIMIT))
                for sig in ignored:  # as nohup, or a shell without job control
                    signal.signal(sig, signal.SIG_IGN)
                os.execv(argv[0], argv)
            finally:
                os._exit(127)
        Game.started.append(self.pid)
        # As a shell does, against the race; and as a shell, it takes EACCES
        # (the child has already set its group and run the game) as done.
        try:
            os.setpgid(self.pid, self.pid)
        except PermissionError:
            pass
        if foreground:
            term.give_foreground(self.pid)
        os.close(stderr_w)
        if stdout_w is not None:
            os.close(stdout_w)
        if stdin != "tty":
            os.close(stdin_fd)
        self.status = None
        self.rusage = None

    def signal(self, sig):
        os.kill(self.pid, sig)

    def stopped(self, timeout=TIMEOUT):
        """Waits until the game stops; returns the stopping signal."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WUNTRACED | os.WNOHANG)
            if pid:
                check(os.WIFSTOPPED(status), f"the game ended instead of stopping: {describe(status)}")
                return os.WSTOPSIG(status)
            check(time.monotonic() < deadline, "the game did not stop")
            self.term.pump(0.05)

    def wait(self, timeout=TIMEOUT):
        """Waits for the end, draining the terminal meanwhile; returns the status."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG | os.WUNTRACED)
            if pid:
                check(not os.WIFSTOPPED(status),
                      f"the game stopped (signal {os.WSTOPSIG(status)}) instead of ending")
                self.status, self.rusage = status, rusage
                self.term.take_foreground()  # as the shell does when a job ends
                self.term.pump(0)
                return status
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise Failure("the game did not end: killed")
            self.term.pump(0.05)

    def idle_cpu(self):
        """Lets the game sit for IDLE seconds and checks it used almost no CPU."""
        before = cpu_seconds(self.pid)
        end = time.monotonic() + IDLE
        while time.monotonic() < end:
            self.term.pump(max(0.0, end - time.monotonic()))
        used = cpu_seconds(self.pid) - before
        check(used < IDLE_CPU_LIMIT, f"the game used {used:.2f} s of CPU in {IDLE} s of waiting")

    def stderr(self):
        deadline = time.monotonic() + TIMEOUT
        data = b""
        while chunk := read_within(self.stderr_r, deadline, "standard error never closed"):
            data += chunk
        return data

    @staticmethod
    def kill_leftovers():
        """Kills the games a failed case left running or stopped."""
        for pid in Game.started:
            try:
                ended, _ = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:  # reaped by the case
                continue
            if not ended:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)


def describe(status):
    if os.WIFEXITED(status):
        return f"exit {os.WEXITSTATUS(status)}"
    if os.WIFSIGNALED(status):
        return f"killed by {signal.Signals(os.WTERMSIG(status)).name}"
    if os.WIFSTOPPED(status):
        return f"stopped by {signal.Signals(os.WSTOPSIG(status)).name}"
    return f"status {status}"


def expect_status(game, expected):
    """`expected` is an int exit code or a signal.Signals."""
    status = game.status
    if isinstance(expected, signal.Signals):
        check(os.WIFSIGNALED(status) and os.WTERMSIG(status) == expected,
              f"expected death by {expected.name}, got {describe(status)}")
    else:
        check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == expected,
              f"expected exit {expected}, got {describe(status)}")


def expect_clean_terminal(term, game):
    check(term.mode() == term.shell_mode, "the terminal's mode differs from the one the game found:\n"
          f"  before {term.shell_mode}\n  after  {term.mode()}")
    left = term.unread_input()
    check(left == b"", f"input left unread on the terminal: {left!r}")
    total = game.rusage.ru_utime + game.rusage.ru_stime
    check(total < 2.0, f"the game used {total:.2f} s of CPU in all")


def play_to_key(term, game, seed, keys, count, what):
    """Types keys[:count] one at a time, each after the previous screen."""
    for k, prefix in enumerate(outputs_before_each_key(seed, keys[:count])):
        term.expect(prefix, f"{what}, before key {k + 1}")
        check(term.mode() == game_mode_of(term.shell_mode),
              f"{what}: the terminal is not in the game's mode before key {k + 1}")
        term.type(keys[k:k + 1])


def run_job(term, argv, during, status, expected=None, wait=TIMEOUT, **options):
    """What most cases share: the game as a job of this shell (`options` as
    for Game); `during(game)` does what the case is about; then the game must
    end with `status` (an exit code or a signal.Signals), have shown
    `expected` when given, and leave the terminal as it found it. Returns
    the game for the case's own checks."""
    game = Game(term, argv, **options)
    during(game)
    game.wait(timeout=wait)
    if expected is not None:
        seen = normalize(term.output)
        check(seen == expected, "the transcript differs from the pipe's at byte "
              f"{first_difference(seen, expected)}: got {tail(seen)!r}, expected {tail(expected)!r}")
    expect_status(game, status)
    expect_clean_terminal(term, game)
    return game


def replay(seed):
    return [lab(), "replay", "--seed", str(seed)]


def like_pipe(term, seed, keys, during, status=None, **options):
    """run_job on `delve-lab replay --seed SEED`, where `during` types
    `keys`: the transcript must be the pipe's with the same keys, and so
    must the exit status unless `status` says otherwise."""
    expected, pipe_status = replay_on_pipe(seed, keys)
    if status is None:
        check(os.WIFEXITED(pipe_status), "the pipe run did not exit")
        status = os.WEXITSTATUS(pipe_status)
    return run_job(term, replay(seed), during, status, expected, **options)


@contextlib.contextmanager
def blocking_restored(term):
    """For cases that leave the terminal's file non-blocking."""
    try:
        yield
    finally:
        flags = fcntl.fcntl(term.slave, fcntl.F_GETFL)
        fcntl.fcntl(term.slave, fcntl.F_SETFL, flags & ~os.O_NONBLOCK)


# ---------------------------------------------------------------------------
# The cases. Each takes a fresh terminal and raises Failure on a fault.

def finish_like_pipe(seed, keys, typed_ahead=b""):
    """Plays `keys` key by key on the terminal, optionally followed by extra
    keys sent in the same write as the last one, and compares everything
    with the pipe."""
    def run(term):
        def during(game):
            play_to_key(term, game, seed, keys, len(keys) - 1, "playing")
            game.idle_cpu()
            term.type(keys[-1:] + typed_ahead)
        game = like_pipe(term, seed, keys, during)
        check(game.stderr() == b"", "unexpected messages on standard error")
    return run


def case_single_keys_death(term):
    """Death by starvation, one key per write, no Enter, no echo: the
    transcript equals the pipe's byte for byte."""
    finish_like_pipe(7, STARVE + b"q")(term)


def case_function_keys_pass_no_turn(term):
    """Page Up, Home and F5 send several bytes each, digits among them: typed
    between moves, they pass no turn and print nothing, so the screens are
    those of the moves alone; the terminal is restored as before."""
    page_up, home, f5 = b"\x1b[5~", b"\x1b[1~", b"\x1b[15~"
    typed = b"5" + page_up + b"6" + home + f5 + b"5" + page_up + b"4"
    expected, _ = replay_on_pipe(3, b"5654")

    def during(game):
        play_to_key(term, game, 3, typed, len(typed), "playing")
        term.expect(expected, "the screens of the moves alone")
        game.idle_cpu()
        game.signal(signal.SIGTERM)
    run_job(term, replay(3), during, signal.Signals.SIGTERM, expected)


def case_death_typed_ahead(term):
    """The whole game in one write, keys beyond the ending's included: none is
    lost, none echoed, none left for the shell."""
    keys = b"abc0" + b"5" * 60 + b"\x1b[A" + b"5" * 40 + b"q"

    def during(game):
        term.expect(replay_on_pipe(7, b"")[0], "first screen")
        term.type(keys + b"9999 extra keys\r")
    like_pipe(term, 7, keys, during)


def case_victory(term):
    """A whole won game, typed ahead in bursts: exit status is the last key."""
    won, _ = replay_on_pipe(VICTORY_SEED, VICTORY_KEYS)
    check(won.endswith(b"your score:") or b"your score:" in won[-20:],
          "the victory script no longer wins")

    def during(game):
        # Keys typed before the game has its mode would be echoed by the
        # terminal itself, as for any program: wait for the first screen.
        term.expect(replay_on_pipe(VICTORY_SEED, b"")[0], "first screen")
        for start in range(0, len(VICTORY_KEYS), 50):
            term.type(VICTORY_KEYS[start:start + 50])
            term.pump(0.02)
    like_pipe(term, VICTORY_SEED, VICTORY_KEYS, during, status=VICTORY_KEYS[-1])


def case_victory_key_by_key(term):
    """The victory ending's line has no line end and is still shown before
    the last key is read."""
    keys = VICTORY_KEYS
    expected, _ = replay_on_pipe(VICTORY_SEED, keys)

    def during(game):
        term.expect(replay_on_pipe(VICTORY_SEED, b"")[0], "first screen")
        term.type(keys[:-1])
        term.expect(expected, "the victory line before the last key")
        check(term.mode() == game_mode_of(term.shell_mode), "not in the game's mode at the last key")
        game.idle_cpu()
        term.type(keys[-1:])
    run_job(term, replay(VICTORY_SEED), during, keys[-1])


# The keys that close an ending, as a terminal sends them: the first byte
# closes the game at once, and the rest of the key is not left for the shell.
CLOSING_KEYS = {"escape": b"\x1b", "page-up": b"\x1b[5~", "f1": b"\x1bOP"}


def ending_closed_by(ending, key):
    """Plays to an ending ("victory" or "death"), then types one key that
    closes it: the game ends without waiting for more, with the victory's
    status 27 (Escape's code, the first byte of each of these keys) or
    death's 0, and leaves the terminal's mode and input as it found them."""
    seed, moves, status = {
        "victory": (VICTORY_SEED, VICTORY_KEYS[:-1], 0x1B),
        "death": (7, STARVE, 0),
    }[ending]
    closing = CLOSING_KEYS[key]

    def run(term):
        at_ending, _ = replay_on_pipe(seed, moves)
        last_line = at_ending[at_ending.rfind(b"\n", 0, len(at_ending) - 1) + 1:]
        check(last_line.startswith(b"your score:") if ending == "victory" else last_line == b"you died\n",
              f"the keys no longer reach the {ending}: {last_line!r}")

        def during(game):
            term.expect(replay_on_pipe(seed, b"")[0], "first screen")
            for start in range(0, len(moves), 50):
                term.type(moves[start:start + 50])
                term.pump(0.02)
            term.expect(at_ending, f"the {ending} ending")
            wait_until(lambda: blocked_reading(game.pid), "the ending never waited for its key")
            term.type(closing)
        like_pipe(term, seed, moves + closing, during, status=status)
    return run


def signal_during_play(sig, typed=None):
    """A signal (sent by kill, or typed as its control key) while the game
    waits for a key: the terminal is restored, then the default action ends
    the game, so the status names the signal."""
    def run(term):
        keys = b"5555"
        dumps = sig in CORE_SIGNALS and core_dumps_expected()

        def during(game):
            play_to_key(term, game, 11, keys, len(keys), "playing")
            term.expect(replay_on_pipe(11, keys)[0], "after the keys")
            game.idle_cpu()
            if typed is not None:
                term.type(typed + b"66")  # keys after the interrupt must not reach the shell
            else:
                game.signal(sig)
        with tempfile.TemporaryDirectory() as core_dir:
            game = run_job(term, replay(11), during, sig, core_dir=core_dir if dumps else None)
        if dumps:
            check(os.WCOREDUMP(game.status), "the core dump was suppressed")
    return run


def core_dumps_expected():
    """Whether a crash of the game may dump core here: AddressSanitizer turns
    core dumps off in its builds (its shadow memory would make them huge), and
    the system may forbid raising the core limit."""
    with open(lab(), "rb") as binary:
        if b"__asan_init" in binary.read():
            return False
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    return hard == resource.RLIM_INFINITY or hard >= CORE_LIMIT


def case_suspend_resume(term):
    """Ctrl-Z stops the game with the shell's mode back; fg re-applies the
    game's mode; the next key works at once and nothing is redrawn (the
    transcript stays the pipe's)."""
    keys = b"666" + b"5" * 97 + b"q"

    def during(game):
        play_to_key(term, game, 5, keys, 3, "before the stop")
        term.expect(replay_on_pipe(5, keys[:3])[0], "before the stop")
        for round_ in range(2):
            term.type(b"\x1a")  # Ctrl-Z
            check(game.stopped() == signal.SIGTSTP, "not stopped by SIGTSTP")
            check(term.mode() == term.shell_mode, f"stop {round_ + 1}: the shell's mode is not back")
            term.take_foreground()
            term.pump(0.2)
            check(normalize(term.output) == replay_on_pipe(5, keys[:3])[0],
                  "output while stopped")
            term.give_foreground(game.pid)
            os.killpg(game.pid, signal.SIGCONT)  # fg
            wait_for_mode(term, game_mode_of(term.shell_mode), "after fg")
        game.idle_cpu()
        term.type(keys[3:])
    like_pipe(term, 5, keys, during)


def case_sigstop_sigcont(term):
    """SIGSTOP and SIGCONT from outside (no handler can see the stop): the
    game goes on in its own mode."""
    keys = b"5" * 100 + b"q"

    def during(game):
        play_to_key(term, game, 9, keys, 2, "before the stop")
        term.expect(replay_on_pipe(9, keys[:2])[0], "before the stop")
        game.signal(signal.SIGSTOP)
        check(game.stopped() == signal.SIGSTOP, "not stopped by SIGSTOP")
        # Meanwhile someone else changes the terminal, as a shell may.
        termios.tcsetattr(term.slave, termios.TCSANOW, term.shell_mode)
        game.signal(signal.SIGCONT)
        wait_for_mode(term, game_mode_of(term.shell_mode), "after SIGCONT")
        term.type(keys[2:])
    like_pipe(term, 9, keys, during)


def wait_for_mode(term, mode, what):
    wait_until(lambda: term.mode() == mode, f"{what}: the terminal never got the game's mode",
               step=lambda: term.pump(0.02))


def case_stdout_pipe_closed(term):
    """`delve | head -1`: the reader goes away; the next screen ends the
    game at once, terminal restored, killed by SIGPIPE."""
    def during(game):
        deadline = time.monotonic() + TIMEOUT
        first = b""
        while b"\n" not in first:
            chunk = read_within(game.stdout_r, deadline, f"no whole first line: {first!r}", size=1)
            check(chunk != b"", "no first line")
            first += chunk
        os.close(game.stdout_r)  # head -1 has its line and leaves
        wait_for_mode(term, game_mode_of(term.shell_mode), "at the first key")
        game.idle_cpu()
        term.type(b"5")
    run_job(term, replay(3), during, signal.SIGPIPE, stdout="pipe")
    check(term.output == b"", "output reached the terminal")


def case_stdout_closed_sigpipe_ignored(term):
    """The same with SIGPIPE ignored by the parent: the failed write ends the
    game with status 1, terminal restored."""
    def during(game):
        first = read_within(game.stdout_r, time.monotonic() + TIMEOUT, "no first screen", size=1)
        check(first != b"", "no first screen")
        os.close(game.stdout_r)
        wait_for_mode(term, game_mode_of(term.shell_mode), "at the first key")
        term.type(b"5")
    run_job(term, replay(3), during, 1, stdout="pipe", ignored=(signal.SIGPIPE,))


def case_ignored_signals_stay_ignored(term):
    """Started with SIGINT and SIGQUIT ignored (a background command of a
    shell without job control) or SIGHUP ignored (nohup): those keys and
    signals do nothing, the game plays on, and SIGTERM still ends it."""
    def during(game):
        term.expect(replay_on_pipe(12, b"")[0], "first screen")
        wait_for_mode(term, game_mode_of(term.shell_mode), "at the first key")
        term.type(b"\x03\x1c")
        game.signal(signal.SIGHUP)
        term.type(b"5")
        term.expect(replay_on_pipe(12, b"5")[0], "the key after the ignored signals")
        game.signal(signal.SIGTERM)
    run_job(term, replay(12), during, signal.SIGTERM,
            ignored=(signal.SIGINT, signal.SIGQUIT, signal.SIGHUP))


def hang_up(term, game):
    """Closes the terminal's master side under the game and waits for the end."""
    os.close(term.master)
    term.master = os.open("/dev/null", os.O_RDONLY)  # keeps pump() harmless
    term.hung_up = True
    status, rusage = reap(game.pid, time.monotonic() + TIMEOUT,
                          "the game did not end after the hang-up")
    # The game is not the session's leader, so the kernel sends it no SIGHUP:
    # its read sees the end of input.
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1,
          f"expected exit 1 after the hang-up, got {describe(status)}")
    check(rusage.ru_utime + rusage.ru_stime < 2.0, "the game spun after the hang-up")


def case_hangup_master_closed(term):
    """The terminal goes away (its master side closes) while the game waits:
    the game ends promptly, does not spin, with a non-zero status. (The
    terminal's mode cannot be checked: a hung-up pty is reset and gone.)"""
    game = Game(term, [lab(), "replay", "--seed", "3"])
    play_to_key(term, game, 3, b"55", 2, "playing")
    term.expect(replay_on_pipe(3, b"55")[0], "after the keys")
    hang_up(term, game)


def case_hangup_while_writing(term):
    """The terminal goes away while the game is blocked writing a screen
    nobody reads: the failed write ends the game at once with status 1."""
    game = Game(term, [lab(), "replay", "--seed", str(VICTORY_SEED)])
    term.expect(replay_on_pipe(VICTORY_SEED, b"")[0], "first screen")
    term.type(VICTORY_KEYS[:200])  # far more screens than the terminal holds
    wait_until(lambda: blocked_writing(game.pid), "the game never blocked on its output")
    hang_up(term, game)


def blocked_in(pid, call, fd):
    """Whether the process sleeps in the system call numbered `call` on file
    descriptor `fd`."""
    try:
        with open(f"/proc/{pid}/syscall") as syscall:
            fields = syscall.read().split()
    except OSError:  # not allowed to look: judge by the state alone
        return process_state(pid) == "S"
    return process_state(pid) == "S" and fields[:2] == [str(call), hex(fd)]


def blocked_reading(pid):
    """Whether the process sleeps in a read of its standard input."""
    return blocked_in(pid, 0, 0)  # read(0, ...)


def blocked_writing(pid):
    """Whether the process sleeps in a write to its standard output."""
    return blocked_in(pid, 1, 1)  # write(1, ...)


def case_stdin_file_stdout_tty(term):
    """Keys from a file that ends during play, screen on the terminal: no
    terminal call is made on standard input, the end of input ends the game
    with status 1 and nothing more is printed."""
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"delve-keys-{os.getpid()}")
    with open(path, "wb") as keys:
        keys.write(b"666")
    try:
        like_pipe(term, 4, b"666", lambda game: None, status=1, stdin=path)
    finally:
        os.unlink(path)


def case_stdin_nonblocking(term):
    """Standard input left non-blocking by another program: the game waits
    for keys without spinning, and leaves the flag as it found it."""
    keys = STARVE + b"q"

    def during(game):
        play_to_key(term, game, 8, keys, 3, "playing")
        term.expect(replay_on_pipe(8, keys[:3])[0], "after the keys")
        game.idle_cpu()
        term.type(keys[3:])
    with blocking_restored(term):
        like_pipe(term, 8, keys, during, stdin_nonblocking=True)
        check(fcntl.fcntl(term.slave, fcntl.F_GETFL) & os.O_NONBLOCK, "O_NONBLOCK was cleared")


def case_output_nonblocking_full(term):
    """The terminal's file left non-blocking covers standard output too: with
    a screen nobody reads filling the terminal's buffer, the game waits for
    room instead of spinning on EAGAIN, and nothing is lost."""
    keys = STARVE + b"q"

    def during(game):
        term.expect(replay_on_pipe(8, b"")[0], "first screen")
        term.type(keys)
        time.sleep(0.3)  # the buffer fills; nothing is read meanwhile
        before = cpu_seconds(game.pid)
        time.sleep(IDLE)
        used = cpu_seconds(game.pid) - before
        check(process_state(game.pid) == "S", "the game is not asleep with its output full")
        check(used < IDLE_CPU_LIMIT, f"the game used {used:.2f} s of CPU waiting for room")
    with blocking_restored(term):
        like_pipe(term, 8, keys, during, stdin_nonblocking=True)


def case_background_start_then_sigterm(term):
    """`delve &`: the game leaves the terminal alone, stops when it wants a
    key (SIGTTIN), and a SIGTERM (with the SIGCONT a shell sends along)
    ends it."""
    def during(game):
        check(game.stopped() == signal.SIGTTIN, "a background game did not stop for input")
        check(term.mode() == term.shell_mode, "a background game changed the terminal")
        check(normalize(term.output) == replay_on_pipe(2, b"")[0], "the first screen is not shown")
        game.signal(signal.SIGTERM)
        game.signal(signal.SIGCONT)
    run_job(term, replay(2), during, signal.SIGTERM, foreground=False)


def case_background_start_then_fg(term):
    """`delve &` then `fg`: the game takes its mode and plays on."""
    keys = STARVE + b"q"

    def during(game):
        check(game.stopped() == signal.SIGTTIN, "a background game did not stop for input")
        term.give_foreground(game.pid)
        os.killpg(game.pid, signal.SIGCONT)
        wait_for_mode(term, game_mode_of(term.shell_mode), "after fg")
        game.idle_cpu()
        term.type(keys)
    like_pipe(term, 2, keys, during, foreground=False)


def case_moved_to_background_then_sigterm(term):
    """The shell takes the terminal back while the game has its mode on it;
    a SIGTERM then makes the game restore the terminal from the background,
    which must not stop it on SIGTTOU."""
    def during(game):
        play_to_key(term, game, 2, b"5", 1, "playing")
        term.expect(replay_on_pipe(2, b"5")[0], "after the key")
        term.take_foreground()
        game.signal(signal.SIGTERM)
    run_job(term, replay(2), during, signal.SIGTERM, wait=5)


def small_window(rows, cols):
    """A window smaller than the screen in either direction: one line on
    standard error that gives the size found and the size needed, and the
    standard output exactly as usual."""
    def run(term):
        keys = STARVE + b"q"

        def during(game):
            term.expect(replay_on_pipe(6, b"")[0], "first screen")
            term.type(keys)
        game = like_pipe(term, 6, keys, during)
        message = game.stderr()
        check(message.count(b"\n") == 1 and message.endswith(b"\n"),
              f"expected one line on standard error, got {message!r}")
        check(b"78x23" in message and f"{cols}x{rows}".encode() in message,
              f"the line should give the size needed and the size found: {message!r}")
    return run


def case_delve_first_screen_and_ctrl_c(term):
    """delve itself (seeded by the clock): the first screen's shape, then
    Ctrl-C."""
    def during(game):
        term.first_screen()
        lines = normalize(term.output).split(b"\n")
        check(len(lines) == 24 and lines[23] == b"", "more than one screen before the first key")
        check(all(len(line) == 78 for line in lines[:22]), "a map row is not 78 characters")
        check(lines[22] == b"1F L9 E*********+", f"status line {lines[22]!r}")
        check(lines[4][13:14] == b"@", "the player is not at (13, 4)")
        wait_for_mode(term, game_mode_of(term.shell_mode), "at the first key")
        game.idle_cpu()
        term.type(b"\x03")
    run_job(term, [delve()], during, signal.SIGINT)
    check(normalize(term.output).count(b"\n") == 23, "output after Ctrl-C")


def case_delve_death(term):
    """delve itself: standing still starves from any seed; status 0."""
    def during(game):
        term.first_screen()
        for key in STARVE + b"q":
            term.type(bytes([key]))
            term.pump(0.005)
    run_job(term, [delve()], during, 0)
    out = normalize(term.output)
    check(out.endswith(b"\nyou died\n"), f"no death ending: {tail(out)!r}")
    lines = out.split(b"\n")
    check(len(lines) == 100 * 23 + 2, "not one screen per turn")
    check(all(len(lines[i]) == 78 for i in range(len(lines) - 2) if i % 23 != 22),
          "a map row is not 78 characters (an echoed key?)")


def case_delve_hangup(term):
    """delve itself, its terminal going away during play."""
    game = Game(term, [delve()])
    term.first_screen()
    wait_for_mode(term, game_mode_of(term.shell_mode), "at the first key")
    hang_up(term, game)


def case_delve_stdin_devnull(term):
    """`delve < /dev/null`: the first screen, then the end of input ends the
    game at once with status 1, printing nothing more, without spinning."""
    game = run_job(term, [delve()], lambda game: None, 1, stdin="/dev/null")
    lines = normalize(term.output).split(b"\n")
    check(len(lines) == 24 and lines[22] == b"1F L9 E*********+" and lines[23] == b"",
          "not exactly the first screen")
    check(game.stderr().count(b"\n") <= 1, "more than one line on standard error")


CASES = {
    "single-keys-death": (case_single_keys_death, BIG),
    "function-keys-pass-no-turn": (case_function_keys_pass_no_turn, BIG),
    "typed-ahead": (case_death_typed_ahead, BIG),
    "victory": (case_victory, BIG),
    "victory-last-key": (case_victory_key_by_key, BIG),
    **{f"{ending}-closed-by-{key}": (ending_closed_by(ending, key), BIG)
       for ending in ("victory", "death") for key in CLOSING_KEYS},
    "ctrl-c": (signal_during_play(signal.SIGINT, typed=b"\x03"), BIG),
    "ctrl-backslash": (signal_during_play(signal.SIGQUIT, typed=b"\x1c"), BIG),
    "sigint": (signal_during_play(signal.SIGINT), BIG),
    "sigterm": (signal_during_play(signal.SIGTERM), BIG),
    "sighup": (signal_during_play(signal.SIGHUP), BIG),
    "sigquit": (signal_during_play(signal.SIGQUIT), BIG),
    "sigsegv": (signal_during_play(signal.SIGSEGV), BIG),
    "sigabrt": (signal_during_play(signal.SIGABRT), BIG),
    "sigbus": (signal_during_play(signal.SIGBUS), BIG),
    "sigfpe": (signal_during_play(signal.SIGFPE), BIG),
    "suspend-resume": (case_suspend_resume, BIG),
    "sigstop-sigcont": (case_sigstop_sigcont, BIG),
    "stdout-closed": (case_stdout_pipe_closed, BIG),
    "stdout-closed-sigpipe-ignored": (case_stdout_closed_sigpipe_ignored, BIG),
    "ignored-signals": (case_ignored_signals_stay_ignored, BIG),
    "hangup": (case_hangup_master_closed, BIG),
    "hangup-while-writing": (case_hangup_while_writing, BIG),
    "stdin-file": (case_stdin_file_stdout_tty, BIG),
    "stdin-nonblocking": (case_stdin_nonblocking, BIG),
    "output-nonblocking-full": (case_output_nonblocking_full, BIG),
    "background-sigterm": (case_background_start_then_sigterm, BIG),
    "background-fg": (case_background_start_then_fg, BIG),
    "restore-from-background": (case_moved_to_background_then_sigterm, BIG),
    "small-window": (small_window(*SMALL), SMALL),
    "narrow-window": (small_window(40, 77), (40, 77)),
    "short-window": (small_window(22, 120), (22, 120)),
    "window-just-fits": (finish_like_pipe(6, STARVE + b"q"), (23, 78)),
    "delve-first-screen-ctrl-c": (case_delve_first_screen_and_ctrl_c, BIG),
    "delve-death": (case_delve_death, BIG),
    "delve-hangup": (case_delve_hangup, BIG),
    "delve-stdin-devnull": (case_delve_stdin_devnull, BIG),
}


def run_case(name):
    """Runs one case as the leader of a new session, in a child process."""
    function, size = CASES[name]
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setsid()
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # a shell's own stance
            signal.signal(signal.SIGTTIN, signal.SIG_IGN)
            signal.signal(signal.SIGTSTP, signal.SIG_IGN)
            signal.signal(signal.SIGHUP, signal.SIG_IGN)  # closing the pty at the end
            term = Terminal(size)
            try:
                function(term)
                code = 0
            finally:
                Game.kill_leftovers()
                term.close()
        except Failure as failure:
            print(f"FAIL {name}: {failure}", flush=True)
        except Exception:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    ok = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    if not ok and not os.WIFEXITED(status):
        print(f"FAIL {name}: the test process ended with {describe(status)}", flush=True)
    print(f"{'ok  ' if ok else 'FAIL'} {name}", flush=True)
    return ok


def main(argv):
    global BUILD
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(CASES))
        return 0
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    BUILD = os.path.abspath(argv[1])
    names = list(CASES) if argv[2] == "all" else argv[2:]
    unknown = [n for n in names if n not in CASES]
    if unknown:
        print(f"unknown case(s): {' '.join(unknown)}; try --list", file=sys.stderr)
        return 2
    failed = [n for n in names if not run_case(n)]
    print(f"{len(names) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
