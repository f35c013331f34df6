// The odds of a fight, worked out from the rules and what the player knows
// (the monster's letter and the guards): how much life it may cost.
#pragma once

#include <array>

namespace delve::bots {

constexpr int RANKS = 26;
constexpr int MAX_DAMAGE = 80;  // above any fight's cost: 'Z' takes at most 68
constexpr int FIGHT_COST = 6;   // the most energy a fight takes: its step and a roll of 0 to 5

struct DamageOdds {
    // chance_above[k]: the chance that the fight costs more than k life,
    // that is, kills a player who has k life.
    std::array<double, MAX_DAMAGE + 1> chance_above{};
    double mean = 0;  // the mean life lost
};

DamageOdds damage_odds(int rank, int guard_paren, int guard_amp);

// The odds of every rank for one pair of guards, worked out when first asked.
// Odds are worked out again once the guards have grown by GUARD_STEP and by
// a GUARD_SHARE-th of their sum.
constexpr int GUARD_STEP = 2;
constexpr int GUARD_SHARE = 4;

class FightTable {
  public:
    // Odds for guards at most `guard_paren` and `guard_amp` and no more than
    // a little smaller: never kinder than the truth.
    const DamageOdds& odds(int rank, int guard_paren, int guard_amp);
    // The chance that a fight with `rank` kills a player with `life`.
    double death_chance(int rank, int life, int guard_paren, int guard_amp);

  private:
    int guard_paren_ = -1;
    int guard_amp_ = -1;
    std::array<bool, RANKS> known_{};
    std::array<const DamageOdds*, RANKS> odds_{};  // owned by a cache per thread
};

}  // namespace delve::bots
