// What a whole number given to the lab may be, and the words for one that is
// not: the command line's options and the Python module's arguments say it
// alike, "'12x' is not a seed: give a whole number from 0 to 4294967295".
#pragma once

#include <string>
#include <string_view>

namespace delve {

// What a whole-number value takes, and what to call it when it is not that.
struct NumberRule {
    long long low;
    long long high;
    const char* what;                     // "a seed"
    const char* give = nullptr;           // when not "a whole number from LOW to HIGH"
    bool (*accept)(long long) = nullptr;  // a further test, when the range is not all
};

constexpr long long SEED_MAX = 0xFFFFFFFFLL;
inline constexpr NumberRule SEED_RULE{0, SEED_MAX, "a seed"};
// Threads for the commands that share their work out.
inline constexpr NumberRule JOBS_RULE{1, 256, "a number of threads"};

// "'TEXT' is not WHAT: give a whole number from LOW to HIGH", or what the
// rule says to give.
inline std::string number_rule_message(const NumberRule& rule, std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not ";
    message += rule.what;
    message += ": give ";
    if (rule.give != nullptr) return message + rule.give;
    return message + "a whole number from " + std::to_string(rule.low) + " to " +
           std::to_string(rule.high);
}

}  // namespace delve
