#!/usr/bin/env python3
"""delve-lab's command line: usage errors and bad recordings, each with the
message that says what is wrong and the exit status; the forms every
command accepts (--name=value, --); --help and --version; the lab's table
of exit statuses, in the tool's --help and in each command's; and, for
every command, that its --help names each option its parser takes.

Usage: cli_cases.py DELVE_LAB GOLDEN_DIR WORK_DIR
"""
import datetime
import os
import shutil
import re
import subprocess
import sys

LAB, GOLDEN, WORK = (os.path.abspath(arg) for arg in sys.argv[1:4])
shutil.rmtree(WORK, ignore_errors=True)  # a recording never takes the place of an old one
os.makedirs(WORK)

# The lab's exit statuses: one table for every command.
OK, CHECK_FAILED, USAGE, OPEN, SOLVER_FAULT, FILE_FAILED, OUT_OF_SYNC, THREADS_REFUSED = range(8)
EXIT_TABLE = {
    OK: "success",
    CHECK_FAILED: "a check failed",
    USAGE: "usage error",
    OPEN: "open",
    SOLVER_FAULT: "a fault of the solver",
    FILE_FAILED: "a file or output failed",
    OUT_OF_SYNC: "out of sync",
    THREADS_REFUSED: "threads refused",
}


def run(args, stdin=b""):
    """delve-lab with the arguments, in WORK, its output captured."""
    return subprocess.run([LAB] + args, input=stdin, capture_output=True, timeout=120, cwd=WORK)


def file(name, content):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


with open(os.path.join(GOLDEN, "death-42.rec"), "rb") as f:
    GOOD = f.read()
HEADER = b"delve-recording 1 game 1.0.0 seed 42\n"
# Turn 10 of the good recording, its move changed from '6' to '4'.
assert b"\n10 6 " in GOOD
edited = file("edited.rec", GOOD.replace(b"\n10 6 ", b"\n10 4 ", 1))
good = file("good.rec", GOOD)
missing = os.path.join(WORK, "no-such-file.rec")
file("-x.rec", GOOD)  # a file whose name looks like an option
file("kept.rec", b"kept\n")  # not a recording: what `solve --out` must not touch
file("replaced.rec", b"old\n")  # what play --record --replace writes over
os.makedirs(os.path.join(WORK, "keep"))
file("keep/1.rec", b"kept\n")  # what sim --keep must not write over


def usage(name, args, message):
    """A usage error: exit status 2, nothing on stdout, and on stderr exactly
    "delve-lab CMD: MESSAGE" then "Try 'delve-lab CMD --help'.", the message
    holding `message` (or each of a list of parts)."""
    return (name, args, b"", USAGE, message, "", True)


# name, arguments, standard input, exit status, a part of stderr, a part of
# stdout (a part may be a list of parts), and whether it is a usage error
CASES = [
    ("no command", [], b"", 2, "a command is needed", ""),
    ("unknown command", ["dance"], b"", 2, "'dance' is not a command", ""),
    ("tool help", ["--help"], b"", 0, "", ["delve-lab replay game.rec --turn 40", "  sim "]),
    ("version", ["--version"], b"", 0, "", "delve-lab 1.2.0"),

    ("play help", ["play", "--help"], b"", 0, "", "delve-lab play --seed 123 --record game.rec"),
    usage("play bad seed", ["play", "--seed", "12x"],
          "'12x' is not a seed: give a whole number from 0 to 4294967295"),
    usage("play seed too large", ["play", "--seed", "4294967296"], "'4294967296' is not a seed"),
    usage("play seed missing", ["play", "--seed"], "--seed needs a number"),
    usage("play record missing", ["play", "--record"], "--record needs a file name"),
    usage("play empty record", ["play", "--record="], "--record needs a file name"),
    usage("play unknown option", ["play", "--fast"], "unknown option '--fast'"),
    usage("play operand", ["play", "game.rec"], "a DATE is read only with --daily ('game.rec')"),
    ("play unwritable record", ["play", "--seed", "1", "--record", "/no/such/dir/x.rec"], b"",
     FILE_FAILED, "delve-lab play: cannot create '/no/such/dir/x.rec': No such file", ""),
    ("play keys run out", ["play", "--seed", "42", "--record", os.path.join(WORK, "p.rec")],
     b"66", 1, "delve-lab play: seed 42", "1F L9 E"),

    # The day's seed: the date as the number YYYYMMDD, as the page computes it
    # (web/test/units.mjs holds the same table).
    *[("play daily " + date, ["play", "--daily", date], b"", 1, "delve-lab play: seed %d" % seed, "1F L9 E")
      for date, seed in [("2026-12-14", 20261214), ("2000-02-29", 20000229), ("1970-01-01", 19700101),
                         ("0001-01-01", 10101), ("9999-12-31", 99991231)]],
    ("play daily today", ["play", "--daily"], b"", 1,
     "delve-lab play: seed " + datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d"), "1F L9 E"),
    usage("play daily not a day", ["play", "--daily", "2026-02-30"],
          "'2026-02-30' is not a date: give one as YYYY-MM-DD"),
    usage("play daily 1900 no leap day", ["play", "--daily", "1900-02-29"], "'1900-02-29' is not a date"),
    usage("play daily month 13", ["play", "--daily", "2026-13-01"], "'2026-13-01' is not a date"),
    usage("play daily not that form", ["play", "--daily", "14.12.2026"], "'14.12.2026' is not a date"),
    usage("play daily short", ["play", "--daily", "2026-1-14"], "'2026-1-14' is not a date"),
    usage("play daily year 0", ["play", "--daily", "0000-01-01"], "'0000-01-01' is not a date"),
    usage("play date without daily", ["play", "2026-12-14"], "a DATE is read only with --daily"),
    usage("play daily and seed", ["play", "--daily", "--seed", "3"], "--seed and --daily both choose the seed"),
    usage("play two dates", ["play", "--daily", "2026-12-14", "2026-12-15"], "one DATE at a time: '2026-12-14' and '2026-12-15'"),
    ("replay help", ["replay", "--help"], b"", 0, "", "delve-lab replay game.rec --turn 40"),
    usage("replay nothing", ["replay"], "a recording FILE or --seed N is needed"),
    usage("replay two files", ["replay", good, "other.rec"],
          "one FILE at a time: '%s' and 'other.rec'" % good),
    usage("replay file and seed", ["replay", good, "--seed", "1"],
          "give either a recording FILE or --seed N, not both"),
    usage("replay seed and final", ["replay", "--seed", "1", "--final"],
          "--final, --turn and --delay work on a recording FILE"),
    usage("replay final and turn", ["replay", good, "--final", "--turn", "3"],
          "--final and --turn do not go together"),
    usage("replay bad turn", ["replay", good, "--turn", "-1"],
          "'-1' is not a turn: give a whole number from 0 up"),
    usage("replay bad delay", ["replay", good, "--delay", "999999"],
          "'999999' is not a delay: give milliseconds from 0 to 60000"),
    usage("replay unknown option", ["replay", good, "--fast"], "unknown option '--fast'"),
    usage("replay final given a value", ["replay", good, "--final=1"], "--final takes no value"),
    usage("replay an option-like name", ["replay", "-x.rec"], "unknown option '-x.rec'"),
    ("replay missing file", ["replay", missing], b"", FILE_FAILED, "cannot open it", ""),
    ("replay a folder", ["replay", WORK], b"", FILE_FAILED, WORK + ": cannot read it", ""),
    ("replay empty file", ["replay", file("empty.rec", b"")], b"", 2, "the file is empty", ""),
    ("replay not a recording", ["replay", file("text.rec", b"hello\n")], b"", 2,
     "not a delve recording", ""),
    ("replay newer format", ["replay", file("newer.rec", b"delve-recording 2 game 2.0.0 seed 1\n")],
     b"", 2, "format version 2, newer than this delve-lab reads", ""),
    ("replay cut in the header", ["replay", file("cut1.rec", GOOD[:20])], b"", 2,
     "cut short inside its first line", ""),
    ("replay cut in a check", ["replay", file("cut2.rec", GOOD[:GOOD.index(b"\n3 ") + 9])], b"", 2,
     "line 4: the check value", ""),
    ("replay control byte", ["replay", file("ctl.rec", HEADER + b"1 6\x07 00000000\n")], b"", 2,
     "line 2: the byte \\x07 cannot stand in the keys", ""),
    ("replay bad escape", ["replay", file("esc.rec", HEADER + b"1 \\y 00000000\n")], b"", 2,
     "must start \\\\ or \\xHH", ""),
    ("replay turns out of order", ["replay", file("order.rec", HEADER + b"1 6 00000000\n3 6 00000000\n")],
     b"", 2, "line 3: expected turn 2 or 'end', found '3'", ""),
    ("replay after the end", ["replay", file("after.rec", GOOD + b"1 6 00000000\n")], b"", 2,
     "nothing may follow the 'end' line", ""),
    ("replay huge file", ["replay", file("huge.rec", HEADER + b"1 " + b"5" * (65 << 20))], b"", 2,
     "too large to be a recording", ""),
    ("replay out of sync", ["replay", edited], b"", OUT_OF_SYNC,
     "edited.rec: out of sync at turn 10", "1F L"),
    ("replay in sync", ["replay", good], b"", 0, "", "you died"),
    ("replay from stdin", ["replay", "-"], GOOD, 0, "", "you died"),
    ("replay stdin after --", ["replay", "--", "-"], GOOD, 0, "", "you died"),
    ("replay an option-like name after --", ["replay", "--", "-x.rec"], b"", 0, "", "you died"),
    ("replay -- makes an option a file", ["replay", "--", "--final"], b"", FILE_FAILED,
     "--final: cannot open it", ""),
    ("replay paced", ["replay", good, "--turn", "2", "--delay", "5"], b"", 0, "", "1F L"),
    ("replay paced with =", ["replay", good, "--turn=2", "--delay=5"], b"", 0, "", "1F L"),
    ("replay turn past the end", ["replay", good, "--turn", "100000"], b"", 0,
     "before the screen of turn 100000", "you died"),

    ("floors help", ["floors", "--help"], b"", 0, "", "Later floors of a real game"),
    usage("floors no seed", ["floors"], "--seed N is needed"),
    usage("floors bad floor", ["floors", "--seed", "1", "--floor", "2"],
          "'2' is not a floor: give 1, 4, 7, 10, 13, 16, 19, 22 or 25"),
    usage("floors floor past the last", ["floors", "--seed", "1", "--floor", "28"],
          "'28' is not a floor"),
    usage("floors count zero", ["floors", "--seed", "1", "--count", "0"],
          "'0' is not a count: give a whole number from 1 up"),
    usage("floors past the last seed", ["floors", "--seed", "4294967295", "--count", "2"],
          "seeds go up to 4294967295: 2 seeds from 4294967295 are too many"),
    usage("floors csv given a value", ["floors", "--seed", "1", "--csv=yes"],
          "--csv takes no value"),
    usage("floors -- ends the options", ["floors", "--", "--seed", "1"],
          "unexpected argument '--seed'"),
    ("floors last seed", ["floors", "--seed", "4294967295"], b"", 0, "", "seed 4294967295, floor 1"),
    ("floors summary", ["floors", "--seed", "42"], b"", 0, "",
     "stairs 14,5, path 1, safe path 1"),
    ("floors seed with =", ["floors", "--seed=42"], b"", 0, "",
     ["seed 42, floor 1", "stairs 14,5, path 1, safe path 1"]),
    ("floors seed with leading zeros", ["floors", "--seed", "0042"], b"", 0, "", "seed 42, floor 1"),

    ("stats help", ["stats", "--help"], b"", 0, "", "delve-lab stats --count 100000"),
    usage("stats no count", ["stats"], "--count K is needed"),
    usage("stats unknown option", ["stats", "--count", "5", "--verbose"],
          "unknown option '--verbose'"),
    usage("stats help given a value", ["stats", "--help=all"], "--help takes no value"),
    ("stats one floor", ["stats", "--count", "50", "--floor", "4", "--csv"], b"", 0, "",
     "4,monster_E,"),
    ("stats one floor with =", ["stats", "--count=50", "--floor=4", "--csv"], b"", 0, "",
     "4,monster_E,"),

    ("dataset help", ["dataset", "--help"], b"", 0, "",
     ["Usage: delve-lab dataset", "  planner ", "  runner ", "  scorer ", "  solver "]),
    usage("dataset no file", ["dataset", "--seeds", "1-2"], "--out"),
    usage("dataset range backwards", ["dataset", "--out", "x.db", "--seeds", "5-2"],
          "'5-2' is not a range of seeds: give A-B, two whole numbers from 0 to 4294967295"),
    usage("dataset range too far", ["dataset", "--out", "x.db", "--seeds", "1-4294967296"],
          "'1-4294967296' is not a range of seeds"),
    usage("dataset range of one", ["dataset", "--out", "x.db", "--seeds", "7"],
          "'7' is not a range of seeds"),
    usage("dataset unknown bot", ["dataset", "--out", "x.db", "--bot", "nobody"],
          "there is no bot 'nobody'; the bots are: planner runner scorer solver"),
    usage("dataset beam of a bot", ["dataset", "--out", "x.db", "--beam", "5"],
          "--max-states and --beam are the solver's: give --bot solver"),
    ("sim help", ["sim", "--help"], b"", 0, "", ["Usage: delve-lab sim", "  planner ", "  runner ", "  scorer "]),
    usage("sim no games", ["sim", "--games", "0"],
          "'0' is not a number of games: give a whole number from 1 to 4294967296"),
    usage("sim games negative", ["sim", "--games", "-5"], "'-5' is not a number of games"),
    usage("sim games not a number", ["sim", "--games", "12x"], "'12x' is not a number of games"),
    usage("sim games missing", ["sim", "--games"], "--games needs a number"),
    usage("sim seed too large", ["sim", "--seed", "4294967296"], "'4294967296' is not a seed"),
    usage("sim no jobs", ["sim", "--jobs", "0"],
          "'0' is not a number of threads: give a whole number from 1 to 256"),
    usage("sim unknown bot", ["sim", "--bot", "nobody"],
          ["there is no bot 'nobody'; the bots are:", " planner", " runner", " scorer"]),
    usage("sim unknown option", ["sim", "--frobnicate"], "unknown option '--frobnicate'"),
    usage("sim operand", ["sim", "extra"], "unexpected argument 'extra'"),
    usage("sim keep only the lost", ["sim", "--keep-only", "lost", "--keep", WORK],
          "--keep-only takes 'won' or 'died', not 'lost'"),
    usage("sim keep only without keeping", ["sim", "--keep-only", "won"],
          "--keep-only needs --keep DIR"),
    ("sim with =", ["sim", "--games=3", "--seed=5", "--jobs=1", "--bot=scorer"], b"", 0, "",
     "bot scorer, 3 games, seeds 5 to 7"),
    ("solve help", ["solve", "--help"], b"", 0, "",
     ["Usage: delve-lab solve [--seed N] [--seeds A-B] [--best-score]", "What the search may miss",
      "  3  open: ", "With --best-score it looks for par", "No state is dropped for less score",
      "No bound on the best score is printed",
      # the beam's ranking, as solver.cpp's state_value computes it
      "by a weighted sum: 8 times the energy they could reach"]),
    usage("solve no seed", ["solve"], "--seed N is needed"),
    usage("solve bad seed", ["solve", "--seed", "12x"], "'12x' is not a seed"),
    usage("solve no states", ["solve", "--seed", "1", "--max-states", "0"],
          "'0' is not a number of states: give a whole number from 1 to 1099511627776"),
    usage("solve no seconds", ["solve", "--seed", "1", "--max-seconds", "0"],
          "'0' is not a number of seconds: give a whole number of seconds from 1 to 604800"),
    usage("solve a fraction of a second", ["solve", "--seed", "1", "--max-seconds", "1.5"],
          "'1.5' is not a number of seconds"),
    usage("solve negative beam", ["solve", "--seed", "1", "--beam", "-1"],
          "'-1' is not a beam width: give a whole number from 0 to 100000000"),
    usage("solve empty out", ["solve", "--seed", "1", "--out="], "--out needs a file name"),
    usage("solve csv given a value", ["solve", "--seed", "1", "--csv=yes"], "--csv takes no value"),
    usage("solve operand", ["solve", "--seed", "1", "win.rec"], "unexpected argument 'win.rec'"),
    ("solve unwritable out", ["solve", "--seed", "1", "--out", "/no/such/dir/x.rec"], b"",
     FILE_FAILED, "delve-lab solve: cannot create '/no/such/dir/x.rec': No such file", ""),
    ("solve a win", ["solve", "--seed", "1"], b"", 0, "delve-lab solve: seed 1: won in ",
     ["delve-recording 1 game 1.2.0 seed 1\n1 ", "\nend 0\n"]),
    ("solve a win as csv", ["solve", "--seed", "247", "--csv"], b"", 0, "seed 247: won in ",
     ["seed,result,turns,score,states,descents,seconds,deepest_floor,limit\n247,won,", ",25,\n"]),
    ("solve stopped", ["solve", "--seed", "1", "--max-states", "10"], b"", 3,
     "delve-lab solve: seed 1: open: no win found, none ruled out: stopped by --max-states 10",
     ""),
    ("solve stopped as csv", ["solve", "--seed", "1", "--max-states", "10", "--csv"], b"", 3,
     "open", "\n1,open,0,0,10,"),
    ("solve a proven loss", ["solve", "--seed", "18964"], b"", 1,
     "delve-lab solve: seed 18964: no win exists: the start holds less energy than the least "
     "that could reach the stairs of its floor", ""),
    # A recording never takes the place of a file unless asked: refused in
    # words, before any work, and the file left as it was.
    ("solve refuses a file", ["solve", "--seed", "2825", "--out", "kept.rec"], b"", FILE_FAILED,
     "delve-lab solve: cannot write 'kept.rec': File exists (--replace writes over it)", ""),
    ("play refuses a file", ["play", "--seed", "42", "--record", "kept.rec"], b"66", FILE_FAILED,
     "delve-lab play: cannot write 'kept.rec': File exists (--replace writes over it)", ""),
    ("sim refuses a file", ["sim", "--games", "2", "--keep", "keep"], b"", FILE_FAILED,
     "1 recordings could not be written; the first: cannot write 'keep/1.rec': File exists",
     "kept         1 recordings in keep"),
    ("sim kept the others", ["replay", "keep/2.rec", "--final"], b"", ord("5"), "", "your score:"),
    ("sim kept the file", ["replay", "keep/1.rec"], b"", USAGE,
     "keep/1.rec: this is not a delve recording", ""),
    usage("play replace without record", ["play", "--replace"], "--replace needs --record FILE"),
    usage("solve replace without out", ["solve", "--seed", "1", "--replace"],
          "--replace needs --out FILE"),
    usage("sim replace without keep", ["sim", "--replace"], "--replace needs --keep DIR"),
    ("play replaces when asked", ["play", "--seed", "42", "--record", "replaced.rec", "--replace"],
     b"66", 1, "delve-lab play: seed 42", "1F L9 E"),
    ("play replaced the file", ["replay", "replaced.rec"], b"", 1, "", "1F L9 E"),
    ("sim replaces when asked", ["sim", "--games", "2", "--keep", "keep", "--replace"], b"", 0,
     "", "kept         2 recordings in keep"),
    ("sim replaced the file", ["replay", "keep/1.rec", "--final"], b"", ord("5"), "", "your score:"),
    # A search without a win leaves the file named by --out as it was.
    ("solve a loss keeps --out", ["solve", "--seed", "18964", "--out", "kept.rec", "--replace"],
     b"", 1, "seed 18964: no win exists", ""),
    ("solve a loss kept the file", ["replay", "kept.rec"], b"", 2,
     "kept.rec: this is not a delve recording: its first line does not start with", ""),
    ("solve a loss to a new file", ["solve", "--seed", "18964", "--out", "not-made.rec"], b"", 1,
     "seed 18964: no win exists", ""),
    ("solve a loss made no file", ["replay", "not-made.rec"], b"", FILE_FAILED,
     "not-made.rec: cannot open it: No such file or directory", ""),
    # In this order: the recording written, then replayed to the victory.
    ("solve to a file", ["solve", "--seed", "2825", "--out", "won-2825.rec"], b"", 0,
     "seed 2825: won in ", ""),
    ("replay a solved game", ["replay", "won-2825.rec", "--final"], b"", 0, "", "your score:"),
    # Par: the best score found within the states, the same on any machine;
    # its recording replays to that score.
    usage("solve seed and seeds", ["solve", "--seed", "1", "--seeds", "1-2", "--csv"],
          "--seed and --seeds: give one of them"),
    usage("solve seeds backwards", ["solve", "--seeds", "5-4", "--csv"],
          "'5-4' is not a range of seeds: give A-B"),
    usage("solve seeds without csv", ["solve", "--seeds", "1-2"], "--seeds needs --csv"),
    usage("solve seeds to one file", ["solve", "--seeds", "1-2", "--csv", "--out", "x.rec"],
          "--out takes one seed's recording"),
    usage("solve jobs for one seed", ["solve", "--seed", "1", "--jobs", "2"],
          "--jobs shares out the seeds of --seeds A-B"),
    ("solve par to a file", ["solve", "--best-score", "--seed", "123", "--max-states", "500000",
                             "--out", "par-123.rec"], b"", 0,
     "delve-lab solve: seed 123: par 1656, won in 2211 turns (500000 states, 25 descents, ", ""),
    ("replay par", ["replay", "par-123.rec", "--final"], b"", 0, "", "\nyour score:1656"),
    ("solve par stopped", ["solve", "--best-score", "--seed", "123", "--max-states", "500000"],
     b"", 0, "s); the best found, not proven the best: stopped by --max-states 500000\n",
     "delve-recording 1 game 1.2.0 seed 123\n1 "),
    ("solve par of many seeds", ["solve", "--best-score", "--seeds", "123-125", "--max-states",
                                 "500000", "--csv", "--jobs", "2"], b"", 0,
     "delve-lab solve: seeds 123 to 125: 3 won (mean par 1628.3), 0 proven lost, 0 open "
     "(1500000 states, ",
     ["seed,result,turns,score,states,descents,seconds,deepest_floor,limit\n"
      "123,won,2211,1656,500000,25,", ",25,max-states\n124,won,2723,2029,500000,24,",
      ",25,max-states\n125,won,1452,1200,500000,39,", ",25,max-states\n"]),
]

# summary: every line of a CSV is checked field by field, and the message
# names the file and the line.
CSV_HEADER = b"seed,bot,outcome,floor,cause,killer,score,turns,life,energy\n"
GOOD_LINE = b"7,scorer,died,13,fight,K,120,300,-2,40\n"
file("twice.csv", CSV_HEADER + GOOD_LINE + GOOD_LINE)
file("good.csv", CSV_HEADER + b"5,scorer,won,25,none,,900,1000,30,50\r\n" + GOOD_LINE)
CASES += [
    ("summary of a good file", ["summary", "good.csv"], b"", 0, "",
     ["bot scorer, 2 games, seeds 5 to 7 (1 seeds between them missing)", "fight K      1"]),
    ("summary from standard input", ["summary", "-"], CSV_HEADER + GOOD_LINE, 0, "",
     "bot scorer, 1 games, seeds 7 to 7"),
    usage("summary no file", ["summary"], "FILE... is needed"),
    ("summary report cannot be written", ["summary", "good.csv", "--report", WORK + "/no/dir.html"],
     b"", FILE_FAILED, "delve-lab summary: cannot create '%s/no/dir.html'" % WORK, ""),
    ("stats report cannot be written", ["stats", "--count", "2", "--report", WORK + "/no/x.html"],
     b"", FILE_FAILED, "delve-lab stats: cannot create '%s/no/x.html'" % WORK, ""),
    usage("summary standard input twice", ["summary", "-", "good.csv", "-"],
          "standard input (-) can be read only once"),
    ("summary missing file", ["summary", "good.csv", missing], b"", FILE_FAILED,
     "delve-lab summary: %s: cannot read it: No such file" % missing, ""),
    ("summary a folder", ["summary", WORK], b"", FILE_FAILED,
     "delve-lab summary: %s: cannot read it: Is a directory" % WORK, ""),
    # CSVs joined into one stream repeat their header: each header line is
    # skipped, and every other line is still a game.
    ("summary files joined", ["summary", "-"], CSV_HEADER + GOOD_LINE + CSV_HEADER
     + GOOD_LINE.replace(b"7,", b"8,", 1), OK, "", "bot scorer, 2 games, seeds 7 to 8"),
    ("summary a header that is not sim's",
     ["summary", "-"], CSV_HEADER + GOOD_LINE + CSV_HEADER.replace(b",energy", b",food"), USAGE,
     "(standard input):3: a header line that is not 'seed,bot,", ""),
    ("summary files joined keep their seeds apart", ["summary", "-"],
     CSV_HEADER + GOOD_LINE + CSV_HEADER + GOOD_LINE, USAGE,
     "seed 7 of bot scorer is in (standard input):2 and in (standard input):4", ""),
    ("summary empty file", ["summary", file("empty.csv", b"")], b"", 2, "empty.csv: empty", ""),
    ("summary a recording", ["summary", good], b"", 2,
     "good.rec:1: not a CSV written by 'delve-lab sim --csv'", ""),
    ("summary header only", ["summary", file("header.csv", CSV_HEADER)], b"", 2,
     "no games in the files", ""),
    ("summary the same seed twice in a file", ["summary", "twice.csv"], b"", 2,
     "seed 7 of bot scorer is in twice.csv:2 and in twice.csv:3", ""),
    ("summary a long line", ["summary", file("long.csv", CSV_HEADER + b"7," * 300 + b"\n")], b"",
     2, "long.csv:2: a line longer than sim ever writes", ""),
    ("summary a stalled game", ["summary", file("stalled.csv", CSV_HEADER
                                                + b"3,runner,stalled,4,stalled,,0,3000,5,20\n")],
     b"", 1, "", "stalled      1  (seeds 3)"),
]
BAD_LINES = [
    (b"7,scorer,died,13,fight,K,120,300,-2\n", "expected 10 fields, found 9"),
    (b"7,scorer,died,13,fight,K,120,300,-2,40,\n", "expected 10 fields, found 11"),
    (b"-7,scorer,died,13,fight,K,120,300,-2,40\n", "seed '-7' is not a seed"),
    (b"4294967296,scorer,died,13,fight,K,120,300,-2,40\n", "seed '4294967296' is not a seed"),
    (b"7,,died,13,fight,K,120,300,-2,40\n", "bot '' is not a bot's name"),
    (b"7,<b>x</b>,died,13,fight,K,120,300,-2,40\n", "bot '<b>x</b>' is not a bot's name"),
    (b"7,scorer,lost,13,fight,K,120,300,-2,40\n", "outcome 'lost' is not won, died or stalled"),
    (b"7,scorer,died,14,fight,K,120,300,-2,40\n", "floor '14' is not a floor"),
    (b"7,scorer,died,28,fight,K,120,300,-2,40\n", "floor '28' is not a floor"),
    (b"7,scorer,won,25,fight,K,120,300,-2,40\n", "cause 'fight' is not none, for a game won"),
    (b"7,scorer,died,13,none,,120,300,-2,40\n", "cause 'none' is not starvation or fight"),
    (b"7,scorer,stalled,13,none,,120,300,-2,40\n", "cause 'none' is not stalled"),
    (b"7,scorer,died,13,fight,k,120,300,-2,40\n", "killer 'k' is not a monster's letter"),
    (b"7,scorer,died,13,fight,KK,120,300,-2,40\n", "killer 'KK' is not a monster's letter"),
    (b"7,scorer,died,13,starvation,K,120,300,-2,40\n", "killer 'K' is not empty"),
    (b"7,scorer,died,13,fight,K,-1,300,-2,40\n", "score '-1' is not a whole number from 0 up"),
    (b"7,scorer,died,13,fight,K,1e3,300,-2,40\n", "score '1e3' is not a whole number"),
    (b"7,scorer,died,13,fight,K,120,,-2,40\n", "turns '' is not a whole number"),
    (b"7,scorer,died,13,fight,K,120,300,2147483648,40\n", "life '2147483648' is not a whole"),
    (b"7,scorer,died,13,fight,K,120,300,--2,40\n", "life '--2' is not a whole number"),
    (b"7,scorer,died,13,fight,K,120,300,-2, 40\n", "energy ' 40' is not a whole number"),
]
for number, (line, message) in enumerate(BAD_LINES):
    name = file("bad%d.csv" % number, CSV_HEADER + GOOD_LINE.replace(b"7,", b"6,", 1) + line)
    CASES.append(("summary bad line %d" % number, ["summary", "good.csv", name], b"", 2,
                  "delve-lab summary: %s:3: %s" % (name, message), ""))

# A number is decimal digits and nothing else, wherever an option takes one.
for bad in ["+1", "-1", " 1", "1 ", "", "0x10", "1e3", "1.0", "99999999999999999999"]:
    CASES += [
        usage("floors seed %r" % bad, ["floors", "--seed", bad], "'%s' is not a seed" % bad),
        usage("stats count %r" % bad, ["stats", "--count", bad], "'%s' is not a count" % bad),
        usage("replay delay %r" % bad, ["replay", good, "--delay=" + bad],
              "'%s' is not a delay" % bad),
        usage("sim jobs %r" % bad, ["sim", "--jobs", bad], "'%s' is not a number of threads" % bad),
    ]


def parts(part):
    return part if isinstance(part, list) else [part]


def check(case):
    """What is wrong with the run of a case: a list of problems."""
    name, args, stdin, status, err_part, out_part = case[:6]
    is_usage = len(case) > 6 and case[6]
    done = run(args, stdin)
    out = done.stdout.decode(errors="replace")
    err = done.stderr.decode(errors="replace")
    problems = []
    if done.returncode != status:
        problems.append("exit status %d, expected %d" % (done.returncode, status))
    problems += ["stderr %r lacks %r" % (err[:300], p) for p in parts(err_part) if p not in err]
    problems += ["stdout lacks %r" % p for p in parts(out_part) if p not in out]
    if is_usage:
        command = args[0]
        lines = err.split("\n")
        if not (len(lines) == 3 and lines[0].startswith("delve-lab %s: " % command)
                and lines[1] == "Try 'delve-lab %s --help'." % command and lines[2] == ""):
            problems.append("not a usage error's message and hint: %r" % err[:300])
    if status == 2 and "Try 'delve-lab" not in err and "cannot" not in err and ": " not in err:
        problems.append("no hint on what to do")
    if status != 0 and out_part == "" and out != "":
        problems.append("a failing command wrote to stdout: %r" % out[:200])
    return problems


failures = 0
for case in CASES:
    problems = check(case)
    for problem in problems:
        print("FAIL %s: %s" % (case[0], problem))
    failures += bool(problems)

# '--name value' and '--name=value' are the same command line: the same
# output, status and files.
play_space, play_equals = os.path.join(WORK, "space.rec"), os.path.join(WORK, "equals.rec")
SAME = [
    (["play", "--seed", "42", "--record", play_space], ["play", "--seed=42", "--record=" + play_equals],
     b"66"),
    (["replay", "--seed", "42"], ["replay", "--seed=42"], b"6666"),
    (["floors", "--seed", "7", "--count", "3", "--floor", "13"],
     ["floors", "--floor=13", "--seed=7", "--count=3"], b""),
]
for space, equals, stdin in SAME:
    a, b = run(space, stdin), run(equals, stdin)
    if (a.returncode, a.stdout, a.stderr) != (b.returncode, b.stdout, b.stderr) or not a.stdout:
        print("FAIL %s and %s differ" % (" ".join(space), " ".join(equals)))
        failures += 1
with open(play_space, "rb") as f, open(play_equals, "rb") as g:
    if f.read() != g.read():
        print("FAIL play --record and --record= wrote different recordings")
        failures += 1

# Every command's --help names each option its parser takes, the parser
# takes each option its --help names, and -h is --help. The options each
# command is known to take:
OPTIONS = {
    "dataset": ["--bot", "--out", "--seeds", "--append", "--jobs", "--max-states", "--beam"],
    "floors": ["--seed", "--count", "--floor", "--csv"],
    "play": ["--seed", "--daily", "DATE", "--record", "--replace", "--par"],
    "replay": ["FILE", "--final", "--turn", "--delay", "--seed"],
    "sim": ["--games", "--seed", "--bot", "--jobs", "--csv", "--keep", "--replace", "--keep-only",
            "--report"],
    "solve": ["--seed", "--seeds", "--best-score", "--out", "--replace", "--max-states",
              "--max-seconds", "--beam", "--jobs", "--csv"],
    "stats": ["--count", "--seed", "--floor", "--csv", "--jobs", "--report"],
    "summary": ["--report", "FILE..."],
}


def help_sections(text):
    """The lines of each section of a --help, by its heading ("Usage", "Options", ...)."""
    sections, heading = {}, None
    for line in text.split("\n"):
        if line and not line.startswith(" "):
            heading = line.split(":")[0]
            sections.setdefault(heading, []).append(line)
        elif heading is not None:
            sections[heading].append(line)
    return sections


tool_help = run(["--help"]).stdout.decode()
listed = [line.split()[0] for line in help_sections(tool_help)["Commands"][1:] if line.strip()]
if sorted(listed) != sorted(OPTIONS):
    print("FAIL the tool's --help lists the commands %s, expected %s" % (listed, sorted(OPTIONS)))
    failures += 1
for command in listed:
    problems = []
    done = run([command, "--help"])
    text = done.stdout.decode()
    if done.returncode != 0 or done.stderr or run([command, "-h"]).stdout.decode() != text:
        problems.append("--help and -h differ, or fail")
    problems += ["a line longer than 79: %r" % line for line in text.split("\n") if len(line) > 79]
    sections = help_sections(text)
    usage_line = " ".join(sections.get("Usage", []))
    labels = [line.split("  ")[1].strip() for line in sections.get("Options", [])
              if line.startswith("  ") and not line.startswith("   ")]
    named = [label.split()[0] for label in labels if label != "-h, --help"]
    if named != OPTIONS.get(command, []) or "-h, --help" not in labels:
        problems.append("--help names the options %s, expected %s and -h, --help"
                        % (named, OPTIONS.get(command)))
    for label in labels:
        option = label.split()[0]
        if option == "-h,":
            continue
        if option not in usage_line:
            problems.append("the usage line lacks %s" % option)
        if not option.startswith("--"):
            continue  # an operand
        is_flag = " " not in label
        # A flag given a value, or an option without one: usage errors that
        # show the parser knows the option.
        tried = [command, option + "=1"] if is_flag else [command, option]
        expected = "%s takes no value" % option if is_flag else "%s needs " % option
        err = run(tried).stderr.decode()
        if expected not in err or "unknown option" in err:
            problems.append("%s: %r" % (" ".join(tried), err[:200]))
    problems += check(usage("%s unknown option" % command, [command, "--no-such-option"],
                            "unknown option '--no-such-option'"))
    for problem in problems:
        print("FAIL %s: %s" % (command, problem))
    failures += bool(problems)

# The tool's --help shows the table of exit statuses, each line starting
# with its name; each command's --help names the statuses it ends with by
# the same names, in order, each once; play and replay also end with the
# game's own status.
def status_lines(lines):
    """{status: text} of the "  N  text" lines of an Exit status section."""
    found = {}
    for line in lines:
        match = re.match(r"  (\d+)  (\S.*)", line)
        if match:
            found[int(match.group(1))] = match.group(2)
    return found


table = status_lines(help_sections(tool_help).get("Exit status", []))
if sorted(table) != sorted(EXIT_TABLE) or any(
        not table[status].startswith(name) for status, name in EXIT_TABLE.items()):
    print("FAIL the tool's --help shows the exit statuses %r, expected %r" % (table, EXIT_TABLE))
    failures += 1
GAME_STATUS = "the game's own (0 after death, the last key's code after victory, 1 when the keys"
for command in listed:
    section = help_sections(run([command, "--help"]).stdout.decode()).get("Exit status", [])
    statuses = status_lines(section)
    numbers = [int(re.match(r"  (\d+)", line).group(1)) for line in section
               if re.match(r"  \d+  ", line)]
    problems = []
    if not statuses or numbers != sorted(set(numbers)):
        problems.append("no exit statuses, or not each once in order: %r" % section)
    problems += ["status %d is %r, the table names it %r" % (status, text, EXIT_TABLE.get(status))
                 for status, text in statuses.items()
                 if status not in EXIT_TABLE or not text.startswith(EXIT_TABLE[status])]
    joined = " ".join(line.strip() for line in section)
    if (GAME_STATUS in joined) != (command in ("play", "replay")):
        problems.append("the game's own status is %s" % ("missing" if command in ("play", "replay")
                                                          else "there"))
    if command == "solve" and sorted(statuses) != [OK, CHECK_FAILED, USAGE, OPEN, SOLVER_FAULT,
                                                    FILE_FAILED]:
        problems.append("solve's statuses are %r" % sorted(statuses))
    if command == "replay" and OUT_OF_SYNC not in statuses:
        problems.append("replay lacks out of sync")
    if command not in ("solve",) and (OPEN in statuses or SOLVER_FAULT in statuses):
        problems.append("statuses of solve's own")
    for problem in problems:
        print("FAIL %s --help: %s" % (command, problem))
    failures += bool(problems)

# Out of sync, the replay stops before the turn that differs: what it printed
# is the recorded game's first ten screens, turns 0 to 9, and nothing else.
whole = run(["replay", good]).stdout
cut = run(["replay", edited]).stdout
first_ten = run(["replay", good, "--turn", "9"]).stdout
if not (cut == first_ten and whole.startswith(cut) and cut.count(b" E") == 10):
    print("FAIL out of sync: the replay printed more or less than the turns before turn 10")
    failures += 1

if failures:
    sys.exit("%d of %d cases failed" % (failures, len(CASES)))
print("ok: %d cases" % len(CASES))
