/*
 * Words the errors for values the environments cannot take. out_of_range_message builds the text
 * from a Range's name and either its own hint or its bounds, and check_range throws that text as
 * std::invalid_argument. reward_named turns a reward's name into a Reward, or throws listing both
 * names.
 */
#include "env/messages.h"

#include <stdexcept>

namespace delve::env {

std::string out_of_range_message(const Range& range, std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not ";
    message += range.what;
    message += ": give ";
    // A range with its own hint, such as SECONDS_RANGE, shows that hint instead of its bounds.
    if (range.give != nullptr) {
        message += range.give;
        return message;
    }
    message += "a whole number from ";
    message += std::to_string(range.low);
    message += " to ";
    message += std::to_string(range.high);
    return message;
}

long long check_range(const Range& range, long long value) {
    // Both bounds are accepted, so for SEED_RANGE 0 and 4294967295 both pass.
    if (value < range.low || value > range.high) {
        throw std::invalid_argument(out_of_range_message(range, std::to_string(value)));
    }
    return value;
}

Reward reward_named(std::string_view name) {
    if (name == "win") return Reward::Win;
    if (name == "score") return Reward::Score;
    throw std::invalid_argument("there is no reward '" + std::string(name) +
                                "'; the rewards are: score win");
}

}  // namespace delve::env
