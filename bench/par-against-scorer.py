#!/usr/bin/env python3
"""Par against the scorer bot, from the CSVs of the two commands:

    delve-lab sim --bot scorer --seed 3000000000 --games 1000 --jobs 2 --csv scorer.csv
    delve-lab solve --best-score --seeds 3000000000-3000000999 --csv --jobs 2 > par.csv
    /usr/bin/python3 bench/par-against-scorer.py scorer.csv par.csv [more par CSVs...]

Over the seeds the par CSVs hold: how many have a par, its mean, the
scorer's mean score on the same seeds (wins only, and all its games),
whether par is at least the scorer's score on every seed the scorer wins
(and the seeds where it is not), and the median and largest seconds a par
took. Several par CSVs (runs over parts of a range) count as one.
"""
import csv
import statistics
import sys


def read(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    scorer = {int(r["seed"]): r for r in read(sys.argv[1])}
    par = {}
    for path in sys.argv[2:]:
        for r in read(path):
            par[int(r["seed"])] = r
    seeds = sorted(par)
    found = [s for s in seeds if par[s]["result"] in ("won", "best")]
    print("seeds            %d (%d to %d)" % (len(seeds), seeds[0], seeds[-1]))
    print("par found        %d (proven best: %d)"
          % (len(found), sum(par[s]["result"] == "best" for s in seeds)))
    print("mean par         %.1f" % statistics.mean(int(par[s]["score"]) for s in found))
    won = [s for s in seeds if scorer[s]["outcome"] == "won"]
    print("scorer wins      %d; mean score of its wins %.1f, of all its games %.1f"
          % (len(won), statistics.mean(int(scorer[s]["score"]) for s in won),
             statistics.mean(int(scorer[s]["score"]) for s in seeds)))
    both = [s for s in won if s in found]
    print("both won         %d: mean par %.1f against the scorer's %.1f"
          % (len(both), statistics.mean(int(par[s]["score"]) for s in both),
             statistics.mean(int(scorer[s]["score"]) for s in both)))
    below = [s for s in won if s not in found or int(par[s]["score"]) < int(scorer[s]["score"])]
    print("par < scorer     %d%s" % (len(below), "".join(
        "\n  %d: par %s, scorer %s" % (s, par[s]["score"] if s in found else "none",
                                       scorer[s]["score"]) for s in below)))
    # Where the scorer loses, its score is no win: par is set against the
    # best win the scorer has on the whole range instead.
    lost = [s for s in seeds if scorer[s]["outcome"] != "won"]
    if lost:
        best = max(int(r["score"]) for r in scorer.values() if r["outcome"] == "won")
        short = [s for s in lost if s not in found or int(par[s]["score"]) < best]
        print("scorer lost      %d: par above its score there on %d; at least its best win of "
              "the range (%d) on %d%s"
              % (len(lost), sum(s in found and int(par[s]["score"]) > int(scorer[s]["score"])
                                for s in lost), best, len(lost) - len(short), "".join(
                  "\n  %d: par %s" % (s, par[s]["score"] if s in found else "none")
                  for s in short)))
    ratio = [int(par[s]["score"]) / int(scorer[s]["score"]) for s in both]
    print("par / scorer     mean %.3f, least %.3f" % (statistics.mean(ratio), min(ratio)))
    seconds = [float(par[s]["seconds"]) for s in seeds if par[s]["seconds"]]
    print("seconds a par    median %.2f, max %.2f" % (statistics.median(seconds), max(seconds)))


if __name__ == "__main__":
    main()
