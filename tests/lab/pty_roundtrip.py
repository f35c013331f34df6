#!/usr/bin/env python3
"""Plays delve-lab play --record on a pseudo-terminal, typing single keys as a
player would, and checks that the recording replays to the very transcript
the terminal showed, with the same exit status. Also ends games with a signal
and with a closed terminal, and checks that the recording still holds every
key up to then.

Usage: pty_roundtrip.py DELVE_LAB WORK_DIR
"""
import os
import pty
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import time

LAB = sys.argv[1]
WORK = sys.argv[2]
shutil.rmtree(WORK, ignore_errors=True)  # a recording never takes the place of an old one
os.makedirs(WORK)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


class Game:
    """delve-lab play on a fresh pseudo-terminal; stderr goes to a file."""

    def __init__(self, args, name):
        self.stderr_path = os.path.join(WORK, name + ".err")
        self.output = b""
        self.status = None
        pid, fd = pty.fork()
        if pid == 0:
            try:
                err = os.open(self.stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(err, 2)
                os.execv(LAB, [LAB, "play"] + args)
            finally:
                os._exit(127)  # never run the rest of this script twice
        self.pid, self.fd = pid, fd

    def pump(self, wait):
        """Reads what the game wrote, waiting at most `wait` seconds for it."""
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the child has gone and the terminal with it
            data = b""
        self.output += data
        return bool(data)

    def quiet(self, seconds=0.3, timeout=20):
        """Reads until the game has written nothing for `seconds`."""
        end = time.time() + timeout
        while self.pump(seconds):
            if time.time() > end:
                raise SystemExit("the game never stopped writing")

    def wait_for(self, text, timeout=10):
        end = time.time() + timeout
        while text not in self.output and time.time() < end:
            self.pump(0.05)
        return text in self.output

    def alive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = status
        return False

    def type(self, key):
        os.write(self.fd, key)
        self.pump(0.002)

    def finish(self, timeout=10):
        end = time.time() + timeout
        while self.alive() and time.time() < end:
            self.pump(0.05)
        self.quiet(0.1)
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            raise SystemExit("the game did not end")
        os.close(self.fd)

    def transcript(self):
        # The terminal turns each line end into CR LF; the game wrote LF.
        return self.output.replace(b"\r\n", b"\n")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")


def replay(path):
    run = subprocess.run([LAB, "replay", path], capture_output=True, timeout=60)
    return run.stdout, run.returncode, run.stderr.decode(errors="replace")


def exit_code(status):
    return os.waitstatus_to_exitcode(status)


def recorded_keys(path):
    """The keys a recording holds so far (escapes left as written)."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")[1:]
    return b"".join(line.split(b" ")[1] for line in lines
                    if b" " in line and not line.startswith(b"end "))


def wait_until(condition, timeout=20):
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            raise SystemExit("timed out")
        time.sleep(0.001)


SCREEN_END = re.compile(rb"\d+F L-?\d+ E\**[+-]\r\n")
ENDINGS = (b"you died", b"your score:")
STEPS = {b"1": (-1, 1), b"2": (0, 1), b"3": (1, 1), b"4": (-1, 0), b"5": (0, 0),
         b"6": (1, 0), b"7": (-1, -1), b"8": (0, -1), b"9": (1, -1)}


def last_map(output):
    """The rows of the last screen on the terminal."""
    ends = list(SCREEN_END.finditer(output))
    rows = output[:ends[-1].start()].split(b"\r\n")[-23:-1]
    return rows


def whole_game():
    """A whole game with the clock's seed, typed key by key in step with the
    game: each key waits until the game has read it (the recording grows) and
    drawn its screen, so that no key reaches the terminal after the game."""
    record = os.path.join(WORK, "whole.rec")
    game = Game(["--record", record], "whole")
    check(game.wait_for(b"1F L9 E"), "the first screen did not appear")
    rng = random.Random(2024)
    for _ in range(20000):
        if any(ending in game.output for ending in ENDINGS):
            game.type(b"9")  # closes the ending
            break
        rows = last_map(game.output)
        y = next(i for i, row in enumerate(rows) if b"@" in row)
        x = rows[y].index(b"@")
        legal = [k for k, (dx, dy) in STEPS.items() if rows[y + dy][x + dx:x + dx + 1] != b" "]
        rock = [k for k in STEPS if k not in legal]
        screens = len(SCREEN_END.findall(game.output))
        if rng.random() < 0.2:
            # Keys the game ignores: no screen, but the recording has them.
            key = rng.choice([b"x", b"0", b"\x1b"] + rock)
            before = len(recorded_keys(record))
            game.type(key)
            wait_until(lambda: len(recorded_keys(record)) > before)
            continue
        game.type(rng.choice(legal))
        deadline = time.time() + 20
        while (len(SCREEN_END.findall(game.output)) == screens and
               not any(ending in game.output for ending in ENDINGS)):
            if time.time() > deadline or not game.pump(0.05) and not game.alive():
                raise SystemExit("the game drew nothing after a legal move")
    game.finish()
    status = exit_code(game.status)
    err = game.stderr()
    check("delve-lab play: seed " in err, "no seed on standard error: %r" % err)
    with open(record, "rb") as f:
        header = f.readline().decode()
    seed = err.split("seed ")[-1].split()[0] if "seed " in err else "?"
    check(header.startswith("delve-recording 1 game ") and header.endswith(" seed %s\n" % seed),
          "the recording's header %r does not name the seed %s" % (header, seed))
    out, code, replay_err = replay(record)
    check(out == game.transcript(), "the replay's transcript differs from the terminal's "
          "(%d bytes against %d)" % (len(out), len(game.transcript())))
    check(code == status, "the replay ended with %d, the game with %d" % (code, status))
    check(replay_err == "", "the replay complained: %r" % replay_err)
    check(any(ending in out for ending in ENDINGS), "the game did not reach an ending")


def cut_short(how):
    """A game ended by a signal or a closed terminal after some turns."""
    record = os.path.join(WORK, "cut-%s.rec" % how)
    game = Game(["--seed", "7", "--record", record], "cut-" + how)
    check(game.wait_for(b"1F L9 E"), "the first screen did not appear")
    typed = b"5x9" * 4 + b"66"
    for key in typed:
        game.type(bytes([key]))
    wait_until(lambda: len(recorded_keys(record)) == len(typed))
    game.quiet(0.2)
    if how == "signal":
        os.kill(game.pid, signal.SIGTERM)
    else:
        os.close(game.fd)
        game.fd = os.open(os.devnull, os.O_RDONLY)  # keeps finish() simple
    game.finish()
    check(recorded_keys(record) == typed,
          "%s: the recording does not hold every key typed: %r" % (how, recorded_keys(record)))
    out, code, replay_err = replay(record)
    check(out == game.transcript(), "%s: the recording does not replay to what the terminal "
          "showed (%d bytes against %d)" % (how, len(out), len(game.transcript())))
    check(code == 1, "%s: a replay that runs out of keys should end with 1, not %d" % (how, code))
    check("interrupted" in replay_err, "%s: the replay did not say the game was interrupted: %r"
          % (how, replay_err))


whole_game()
cut_short("signal")
cut_short("hangup")
if failures:
    sys.exit(1)
print("ok")
