"""Generated values thrown at every public call of the module: objects of
every kind, arrays of every dtype and of many shapes, huge and negative
numbers, NaN, dicts with the wrong keys, values whose every conversion
fails. A call may take a value or refuse it with TypeError, ValueError (or
RuntimeError, for a call out of order); a refused call changes nothing: the
object's next step gives what a twin's gives. test_properties.py runs each
call in a process of its own, with faulthandler, so that a crash fails that
test and says where.

    python3 -X faulthandler properties.py CALL EXAMPLES
"""
import sys

import numpy as np
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import delve

REFUSALS = (TypeError, ValueError, RuntimeError)
GAMES = 3


class Unreadable:
    """Every conversion of it fails."""

    def __array__(self, dtype=None):
        raise RuntimeError("no array here")

    def __index__(self):
        raise ZeroDivisionError("no number here")

    def __int__(self):
        raise ArithmeticError("no number here")

    def __str__(self):
        raise KeyError("no text here")

    def __len__(self):
        raise OverflowError("no length here")

    def __iter__(self):
        raise LookupError("no items here")


DTYPES = st.sampled_from([
    np.bool_, np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64,
    np.float16, np.float32, np.float64, np.complex64, ">i4", ">u8", "<U3", "S2", "M8[s]",
])

SCALARS = st.one_of(
    st.none(), st.booleans(), st.integers(-2 ** 70, 2 ** 70), st.integers(-3, 12),
    st.floats(allow_nan=True, allow_infinity=True), st.text(max_size=4), st.binary(max_size=4),
    st.just(Unreadable()), st.just(float("nan")), st.just(object()),
)


def object_array(items):
    array = np.empty(len(items), dtype=object)
    for i, item in enumerate(items):
        array[i] = item
    return array


def arrays(shapes):
    return st.one_of(DTYPES.flatmap(lambda dtype: hnp.arrays(dtype, shapes)),
                     st.lists(SCALARS, max_size=4).map(object_array))


VALUES = st.recursive(
    st.one_of(SCALARS, arrays(hnp.array_shapes(min_dims=0, max_dims=3, max_side=4))),
    lambda inner: st.one_of(st.lists(inner, max_size=4), st.tuples(inner, inner),
                            st.dictionaries(st.text(max_size=3), inner, max_size=3)),
    max_leaves=6,
)
# Per game: arrays of the batch's length, of any dtype.
PER_GAME = st.one_of(VALUES, arrays(st.sampled_from([(GAMES,), (GAMES, 1), (GAMES + 1,)])),
                     st.lists(st.one_of(st.integers(-2 ** 65, 2 ** 65), SCALARS),
                              min_size=GAMES, max_size=GAMES),
                     st.lists(SCALARS, min_size=GAMES, max_size=GAMES).map(object_array))
FIELDS = ("map", "status", "level_messages")
OBSERVATIONS = st.one_of(
    VALUES,
    st.fixed_dictionaries({key: VALUES for key in FIELDS}),
    st.fixed_dictionaries({"map": arrays(st.just((22, 78))), "status": arrays(st.just((4,))),
                           "level_messages": VALUES}),
    st.dictionaries(st.sampled_from(FIELDS + ("mop", "")), VALUES, max_size=4),
)


def env_in_play():
    env = delve.Env(max_steps=30, render_mode="ansi")
    env.reset(seed=4)
    for action in (5, 5, 1):
        env.step(action)
    return env


def vector_in_play():
    vector = delve.VectorEnv(GAMES, seed=8, threads=2, max_steps=30)
    vector.reset()
    vector.step([5, 1, 3])
    return vector


def next_step(thing):
    """What the next step gives, copied (or the error it raises)."""
    try:
        if isinstance(thing, delve.Env):
            obs, reward, terminated, truncated, info = thing.step(3)
            return ([obs[k].tobytes() for k in FIELDS], reward, terminated, truncated, info,
                    thing.render(), thing.recording())
        obs, rewards, terminated, truncated, info = thing.step([3, 2, 1])
        return ([obs[k].tobytes() for k in FIELDS], rewards.tobytes(), terminated.tobytes(),
                info["seed"].tobytes(), thing.recording(1))
    except RuntimeError as e:
        return str(e)


def refused_changes_nothing(make, call):
    thing, twin = make(), make()
    try:
        call(thing)
    except REFUSALS:
        assert next_step(thing) == next_step(twin)


def bot_act(obs, game):
    bot, twin = delve.Bot("runner"), delve.Bot("runner")
    screen, _ = delve.Env().reset(seed=2)
    bot.act(screen)
    twin.act(screen)
    try:
        bot.act(obs, game)
    except REFUSALS:
        assert bot.act(screen) == twin.act(screen)


def bot_label(obs, sent, game):
    bot, twin = delve.Bot("planner"), delve.Bot("planner")
    screen, _ = delve.Env().reset(seed=2)
    bot.label(screen)
    twin.label(screen)
    try:
        bot.label(obs, sent, game)
    except REFUSALS:
        assert bot.label(screen, 1) == twin.label(screen, 1)


def bot_batch_label(obs, sent, first):
    screens, _ = delve.VectorEnv(GAMES, seed=3).reset()
    batch, twin = delve.BotBatch("planner", GAMES, threads=2), delve.BotBatch("planner", GAMES)
    batch.label(screens)
    twin.label(screens)
    try:
        batch.label(screens if obs is None else obs, sent, first)
    except REFUSALS:
        moves = [1, 4, 7]
        assert np.array_equal(batch.label(screens, moves), twin.label(screens, moves))


def refused(call):
    try:
        call()
    except REFUSALS:
        pass


CALLS = {
    "Env.step": (VALUES, lambda v: refused_changes_nothing(env_in_play, lambda e: e.step(v))),
    "Env.reset": (st.tuples(VALUES, VALUES), lambda v: refused_changes_nothing(
        env_in_play, lambda e: e.reset(seed=v[0], options=v[1]))),
    "Env": (st.tuples(VALUES, VALUES, VALUES, VALUES), lambda v: refused(
        lambda: delve.Env(v[0], v[1], v[2], v[3]))),
    "VectorEnv.step": (PER_GAME, lambda v: refused_changes_nothing(
        vector_in_play, lambda e: e.step(v))),
    "VectorEnv.reset": (st.tuples(st.one_of(PER_GAME, VALUES), VALUES),
                        lambda v: refused_changes_nothing(
                            vector_in_play, lambda e: e.reset(seed=v[0], options=v[1]))),
    "VectorEnv.recording": (VALUES, lambda v: refused_changes_nothing(
        vector_in_play, lambda e: e.recording(v))),
    "VectorEnv": (st.tuples(st.one_of(st.integers(-2, 200), VALUES), VALUES, VALUES, VALUES,
                            VALUES), lambda v: refused(
        lambda: delve.VectorEnv(v[0], seed=v[1], threads=v[2], reward=v[3], render_mode=v[4]))),
    "Bot": (VALUES, lambda v: refused(lambda: delve.Bot(v))),
    "Bot.act": (st.tuples(OBSERVATIONS, st.one_of(st.none(), VALUES)),
                lambda v: bot_act(v[0], v[1])),
    "Bot.label": (st.tuples(OBSERVATIONS, st.one_of(st.none(), VALUES),
                            st.one_of(st.none(), VALUES)), lambda v: bot_label(*v)),
    "BotBatch": (st.tuples(VALUES, st.one_of(st.integers(-2, 20000), VALUES), VALUES),
                 lambda v: refused(lambda: delve.BotBatch(v[0], v[1], threads=v[2]))),
    "BotBatch.label": (st.tuples(st.one_of(st.none(), OBSERVATIONS),
                                 st.one_of(st.none(), PER_GAME),
                                 st.one_of(st.none(), VALUES,
                                           arrays(st.sampled_from([(GAMES,), (GAMES + 1,)])))),
                       lambda v: bot_batch_label(*v)),
    "solve": (st.tuples(VALUES, VALUES, VALUES), lambda v: refused(
        lambda: delve.solve(v[0], beam=v[1], max_states=v[2] if isinstance(v[2], int)
                            and not isinstance(v[2], bool) and v[2] > 1000 else v[2],
                            max_seconds=1))),
}


def main(name, examples):
    strategy, check = CALLS[name]

    @settings(max_examples=examples, deadline=None, database=None, derandomize=True,
              suppress_health_check=list(HealthCheck))
    @given(strategy)
    def run(value):
        check(value)

    run()
    print(f"{name}: {examples} examples, no crash, nothing changed by a refusal")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
