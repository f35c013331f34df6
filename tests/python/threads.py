"""One object of the module driven from several Python threads at once, with
different threads= values: Env, VectorEnv, Bot, and a Dataset's batches. The
calls are serialized, so what they return is what the same calls return made
one after another: every thread steps with the same action, so that any order
of the steps ends in the same game, each step's result is one of the steps of
the calls made in turn, and each read (a screen, a recording, a state) is the
game as it was after one of them. test_threads.py runs each class in a process
of its own, with faulthandler and a time limit, so that a crash or a hang
fails that test and says where.

    python3 -X faulthandler threads.py CLASS EXAMPLES [DATASET]
"""
import copy
import hashlib
import pickle
import sys
import tempfile
import threading
from collections import Counter

import numpy as np
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import delve

FIELDS = ("map", "status", "level_messages")

# Games cut short soon, or played on.
MAX_STEPS = st.sampled_from([1, 2, 40])
SCRATCH = tempfile.mkdtemp(prefix="delve-threads-")

# One list of calls per Python thread (two to four threads).
CALLS = st.lists(st.lists(st.sampled_from(["step", "step", "render", "recording", "state"]),
                          min_size=1, max_size=6), min_size=2, max_size=4)


def at_once(works):
    """Runs each of `works` on a thread of its own, all released together;
    their results in the order of `works`, an exception as its text."""
    start = threading.Barrier(len(works))
    results = [None] * len(works)

    def run(i):
        start.wait()
        try:
            results[i] = works[i]()
        except Exception as e:  # noqa: BLE001 - a refusal is a result to compare
            results[i] = f"{type(e).__name__}: {e}"

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(works))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def attempt(call):
    """What a call gives, or its exception as words (as at_once keeps it)."""
    try:
        return call()
    except Exception as e:  # noqa: BLE001
        return f"{type(e).__name__}: {e}"


def check_serialized(make, step, reads, calls):
    """`calls` (one list per thread) on one object of `make` from threads at
    once, against a twin that makes the same steps in turn: the steps' results
    are the twin's, each read one the twin gave after some step, and the two
    end alike."""
    steps = sum(thread.count("step") for thread in calls)
    twin = make()
    seen = {name: [attempt(lambda name=name: read(twin))] for name, read in reads.items()}
    want_steps = []
    for _ in range(steps):
        want_steps.append(attempt(lambda: step(twin)))
        for name, read in reads.items():
            seen[name].append(attempt(lambda read=read: read(twin)))

    shared = make()

    def work(thread_calls):
        def run():
            out = []
            for call in thread_calls:
                if call == "step":
                    out.append(("step", attempt(lambda: step(shared))))
                else:
                    out.append((call, attempt(lambda call=call: reads[call](shared))))
            return out
        return run

    results = at_once([work(thread_calls) for thread_calls in calls])
    got_steps = []
    for thread_results in results:
        assert isinstance(thread_results, list), thread_results
        for name, result in thread_results:
            if name == "step":
                got_steps.append(result)
            else:
                assert result in seen[name], f"{name} gave a game no order of the calls makes"
    assert Counter(map(repr, got_steps)) == Counter(map(repr, want_steps))
    for name, read in reads.items():
        assert attempt(lambda read=read: read(shared)) == seen[name][-1], name


def env_case(calls, action, seed, max_steps):
    def make():
        env = delve.Env(max_steps=max_steps, render_mode="ansi", record_every=1_000_000,
                        record_dir=SCRATCH)
        env.reset(seed=seed)
        return env

    def step(env):
        obs, reward, terminated, truncated, info = env.step(action)
        return ([obs[k].tobytes() for k in FIELDS], reward, terminated, truncated, info)

    reads = {"render": lambda env: env.render(), "recording": lambda env: env.recording(),
             "state": lambda env: env._state()}
    check_serialized(make, step, reads, calls)


def vector_case(calls, actions, seed, threads, max_steps):
    # The twin plays on one thread; the shared batch on `threads`. Games cut
    # short after max_steps start again, and the state counts them (a record
    # every 1,000,000 games writes none).
    made = iter([1, threads])

    def make():
        vector = delve.VectorEnv(len(actions), seed=seed, threads=next(made), max_steps=max_steps,
                                 render_mode="ansi", record_every=1_000_000, record_dir=SCRATCH)
        vector.reset()
        return vector

    def step(vector):
        vector.step(actions)  # its arrays are the engine's, written again by the next step

    reads = {"render": lambda vector: vector.render(),
             "recording": lambda vector: vector.recording(len(actions) - 1),
             "state": lambda vector: vector.__getstate__()[2:]}  # all but num_envs, threads
    check_serialized(make, step, reads, calls)


def bot_case(calls, name, seed):
    env = delve.Env()
    obs, _ = env.reset(seed=seed)

    def make():
        return delve.Bot(name)

    # A copy acts as the bot would: what it was after some of the calls.
    reads = {"render": lambda bot: copy.deepcopy(bot).act(obs),
             "recording": lambda bot: pickle.loads(pickle.dumps(bot)).act(obs),
             "state": lambda bot: bot.__getstate__()}
    check_serialized(make, lambda bot: bot.act(obs), reads, calls)


def batches_digest(data, **how):
    return [hashlib.sha1(b"".join(np.ascontiguousarray(batch[k]).tobytes()
                                  for k in sorted(batch))).hexdigest()
            for batch in data.batches(**how)]


def dataset_case(data, jobs, batch_size, shuffle, seed, reward):
    """Each Python thread reads every batch with threads=jobs[i]; all read
    what one reader reads alone, on one thread."""
    how = dict(batch_size=batch_size, shuffle=shuffle, seed=seed, reward=reward)
    want = batches_digest(data, threads=1, **how)
    got = at_once([lambda j=j: batches_digest(data, threads=j, **how) for j in jobs])
    for j, digests in zip(jobs, got):
        assert digests == want, f"threads={j}: {digests if isinstance(digests, str) else ''}"


def main(name, examples, dataset=None):
    cases = {
        "Env": (lambda: env_case,
                dict(calls=CALLS, action=st.integers(0, 8), seed=st.integers(0, 2 ** 32 - 1),
                     max_steps=MAX_STEPS)),
        "VectorEnv": (lambda: vector_case,
                      dict(calls=CALLS, actions=st.lists(st.integers(0, 8), min_size=1, max_size=5),
                           seed=st.integers(0, 2 ** 32 - 1), threads=st.integers(1, 4),
                           max_steps=MAX_STEPS)),
        "Bot": (lambda: bot_case, dict(calls=CALLS, name=st.sampled_from(delve.BOTS),
                                       seed=st.integers(0, 2 ** 32 - 1))),
    }
    if name == "Dataset":
        data = delve.Dataset(dataset)
        cases["Dataset"] = (
            lambda: lambda **kw: dataset_case(data, **kw),
            dict(jobs=st.lists(st.integers(1, 4), min_size=2, max_size=4),
                 batch_size=st.integers(1, 5000), shuffle=st.booleans(),
                 seed=st.integers(0, 2 ** 32 - 1), reward=st.sampled_from(["win", "score"])))
    check, strategies = cases[name]

    @settings(max_examples=examples, deadline=None, database=None, derandomize=True,
              suppress_health_check=list(HealthCheck))
    @given(**strategies)
    def run(**values):
        check()(**values)

    run()
    print(f"{name}: {examples} examples, the calls from threads at once gave what they give "
          f"in turn")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), *sys.argv[3:])
