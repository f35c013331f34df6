// A whole game played by the game's own driver (run_game) with given keys,
// keeping what it printed before each key read: the screens an environment
// must show, key by key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/runner.h"

namespace delve::testing {

struct PlayedGame {
    // before_key[k]: the output printed since key k-1 was read, right before
    // key k is read (empty when key k-1 was ignored: nothing is drawn again).
    std::vector<std::string> before_key;
    std::string tail;  // printed after the last key read
    GameResult result;
    GameState final_state;
};

inline PlayedGame play_through_driver(std::uint32_t seed, const std::string& keys) {
    struct Run {
        PlayedGame played;
        std::string pending;
        const std::string* keys = nullptr;
        std::size_t at = 0;
    };
    auto run = std::make_unique<Run>();
    run->keys = &keys;
    auto io = std::make_unique<GameIo>();
    io->keys.context = run.get();
    io->keys.read = [](void* context) {
        auto& r = *static_cast<Run*>(context);
        if (r.at == r.keys->size()) return KEY_END;
        r.played.before_key.push_back(r.pending);
        r.pending.clear();
        return static_cast<int>(static_cast<unsigned char>((*r.keys)[r.at++]));
    };
    io->output.context = run.get();
    io->output.write = [](void* context, const char* data, std::size_t size) {
        static_cast<Run*>(context)->pending.append(data, size);
    };
    auto g = std::make_unique<GameState>();
    run->played.result = run_game(*g, *io, seed);
    run->played.tail = run->pending;
    run->played.final_state = *g;
    return run->played;
}

// Random move keys, the same for the same `salt`.
inline std::string random_moves(std::uint32_t salt, std::size_t count) {
    std::string keys;
    std::uint32_t x = salt * 2654435761u + 1;
    for (std::size_t k = 0; k < count; ++k) {
        x = x * 1664525u + 1013904223u;
        keys.push_back(static_cast<char>('1' + (x >> 16) % 9));
    }
    return keys;
}

}  // namespace delve::testing
