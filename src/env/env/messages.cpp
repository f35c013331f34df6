/*
 * Turns an out-of-range number or an unknown reward name into std::invalid_argument, worded as
 * messages.h gives them.
 */
#include "env/messages.h"

#include <stdexcept>

namespace delve::env {

long long check_range(const NumberRule& rule, long long value) {
    // Both ends are inside the range: 0 and 8 are both actions.
    if (value < rule.low || value > rule.high) {
        throw std::invalid_argument(number_rule_message(rule, std::to_string(value)));
    }
    return value;
}

Reward reward_named(std::string_view name) {
    // Names match exactly, case included.
    if (name == "win") return Reward::Win;
    if (name == "score") return Reward::Score;
    throw std::invalid_argument("there is no reward '" + std::string(name) +
                                "'; the rewards are: score win");
}

}  // namespace delve::env
