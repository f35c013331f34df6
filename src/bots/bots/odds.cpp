#include "bots/odds.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace delve::bots {

namespace {

// The distribution of p*q + w for each rank, which the guards do not touch.
struct Blows {
    std::array<std::array<double, MAX_DAMAGE>, RANKS> chance{};
    std::array<int, RANKS> size{};
    Blows() {
        for (int rank = 0; rank < RANKS; ++rank) {
            const int p_range = rank / 6 + 3;
            const int q_range = rank / 4 + 3;
            const int w_range = rank / 2 + 8;
            auto& blow = chance[static_cast<std::size_t>(rank)];
            const double weight = 1.0 / (p_range * q_range * w_range);
            for (int p = 0; p < p_range; ++p) {
                for (int q = 0; q < q_range; ++q) {
                    for (int w = 0; w < w_range; ++w)
                        blow[static_cast<std::size_t>(p * q + w)] += weight;
                }
            }
            size[static_cast<std::size_t>(rank)] = (p_range - 1) * (q_range - 1) + w_range;
        }
    }
};

const Blows& blows() {
    static const Blows table;
    return table;
}

// damage_odds depends on its arguments only, and games ask for the same few
// again and again: each thread keeps what it worked out for every game it plays.
const DamageOdds& remembered_odds(int rank, int guard_paren, int guard_amp) {
    thread_local std::unordered_map<std::uint64_t, DamageOdds> known;
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(guard_paren)) << 32U) |
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(guard_amp)) << 5U) |
        static_cast<std::uint64_t>(rank);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    return known.emplace(key, damage_odds(rank, guard_paren, guard_amp)).first->second;
}

}  // namespace

DamageOdds damage_odds(int rank, int guard_paren, int guard_amp) {
    // The five rolls: p and q multiply, w adds, u and v (the guards) subtract.
    const int u_range = guard_paren > 0 ? guard_paren : 1;  // a range of 0 yields 0
    const int v_range = guard_amp > 0 ? guard_amp : 1;
    const auto& blow = blows().chance[static_cast<std::size_t>(rank)];
    const auto blow_size = static_cast<std::size_t>(blows().size[static_cast<std::size_t>(rank)]);
    // u + v takes s in min(s, U - 1, V - 1, U + V - 2 - s) + 1 ways.
    const int guard_size = u_range + v_range - 1;
    std::vector<double> guard(static_cast<std::size_t>(guard_size));
    std::vector<double> guard_at_least(static_cast<std::size_t>(guard_size) + 1, 0.0);
    const double guard_weight = 1.0 / (u_range * v_range);
    for (int sum = 0; sum < guard_size; ++sum) {
        const int ways = std::min({sum, u_range - 1, v_range - 1, guard_size - 1 - sum}) + 1;
        guard[static_cast<std::size_t>(sum)] = ways * guard_weight;
    }
    for (int sum = guard_size - 1; sum >= 0; --sum) {
        const auto i = static_cast<std::size_t>(sum);
        guard_at_least[i] = guard_at_least[i + 1] + guard[i];
    }

    // d = blow - guard; d <= 0 is drawn again from 0 to rank. The cost is d + 1.
    std::array<double, MAX_DAMAGE + 2> cost{};
    double redraw = 0;
    for (std::size_t b = 0; b < blow_size; ++b) {
        if (blow[b] == 0) continue;
        const std::size_t below = std::min(b, static_cast<std::size_t>(guard_size));
        for (std::size_t g = 0; g < below; ++g) cost[b - g + 1] += blow[b] * guard[g];
        if (b < static_cast<std::size_t>(guard_size)) redraw += blow[b] * guard_at_least[b];
    }
    for (int d = 0; d <= rank; ++d) cost[static_cast<std::size_t>(d + 1)] += redraw / (rank + 1);

    DamageOdds odds;
    double above = 1.0;
    for (int k = 0; k <= MAX_DAMAGE; ++k) {
        // cost has MAX_DAMAGE + 2 entries; cppcheck misreads its size.
        // cppcheck-suppress containerOutOfBounds
        above -= cost[static_cast<std::size_t>(k)];
        odds.chance_above[static_cast<std::size_t>(k)] = above > 1e-12 ? above : 0.0;
        odds.mean += k * cost[static_cast<std::size_t>(k)];
    }
    return odds;
}

const DamageOdds& FightTable::odds(int rank, int guard_paren, int guard_amp) {
    // Guards only grow and only lessen the damage, so odds worked out for
    // slightly smaller guards are kept: they err on the side of caution.
    const bool smaller = guard_paren < guard_paren_ || guard_amp < guard_amp_;
    const int gained = guard_paren + guard_amp - guard_paren_ - guard_amp_;
    // Large guards change the odds little per point: wait for a share of them.
    if (smaller || (gained >= GUARD_STEP && gained * GUARD_SHARE >= guard_paren_ + guard_amp_)) {
        guard_paren_ = guard_paren;
        guard_amp_ = guard_amp;
        known_.fill(false);
    }
    const auto r = static_cast<std::size_t>(rank);
    if (!known_[r]) {
        odds_[r] = &remembered_odds(rank, guard_paren_, guard_amp_);
        known_[r] = true;
    }
    return *odds_[r];
}

double FightTable::death_chance(int rank, int life, int guard_paren, int guard_amp) {
    if (life < 0) return 1.0;
    if (life > MAX_DAMAGE) return 0.0;
    return odds(rank, guard_paren, guard_amp).chance_above[static_cast<std::size_t>(life)];
}

}  // namespace delve::bots
