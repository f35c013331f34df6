// How a game ended, one record for whoever tells it: the runner, the bots'
// games and the simulator's CSV, the environments, the datasets.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/game_state.h"

namespace delve {

// The codes are the environments' and the datasets' (info["ending"]):
// keep them.
enum class Ending : std::uint8_t {
    None = 0,        // the game goes on
    Victory = 1,     // "your score:" after floor 25
    Starvation = 2,  // "you died": energy fell below 0
    Fight = 3,       // "you died": a fight left life below 0
    InputEnded = 4,  // the keys ran out during play (a bot stalled)
};

// Whether the game ended in death, by either cause.
inline bool is_death(Ending ending) {
    return ending == Ending::Starvation || ending == Ending::Fight;
}

// The name of an ending where datasets and agents read it: "victory",
// "starvation" or "fight"; null for a game that goes on or whose keys ran out.
inline const char* ending_name(Ending ending) {
    switch (ending) {
        case Ending::Victory:
            return "victory";
        case Ending::Starvation:
            return "starvation";
        case Ending::Fight:
            return "fight";
        case Ending::None:
        case Ending::InputEnded:
            break;
    }
    return nullptr;
}

struct GameEnd {
    Ending ending = Ending::None;
    char killer = 0;  // the monster's letter when a fight killed, else 0
    int floor = 0;    // the last floor played: 25 after a victory
    int score = 0;
    int turns = 0;  // turns the rules resolved, the last one included: steps into rock are none
    int life = 0;
    int energy = 0;

    bool operator==(const GameEnd&) const = default;
};

// Which death the rules just dealt `g`: a step onto a monster starves before
// it fights, so a death with life left was hunger.
inline Ending death_of(const GameState& g) {
    return g.life >= 0 ? Ending::Starvation : Ending::Fight;
}

// How `g` stands once the game has ended in `ending`, after `turns` turns.
// The winner of a lost fight still stands in the player's cell.
inline GameEnd game_end(const GameState& g, Ending ending, int turns) {
    GameEnd end;
    end.ending = ending;
    end.killer = ending == Ending::Fight ? cell(g, g.player_x, g.player_y) : '\0';
    end.floor = std::min(g.floor, FLOOR_LIMIT - 1);  // a victory leaves floor 25 behind
    end.score = g.score;
    end.turns = turns;
    end.life = g.life;
    end.energy = g.energy;
    return end;
}

}  // namespace delve
