/*
 * Builds a SeedRange from the seed and count arguments, and parses "A-B" seed text. Both checks
 * keep every seed at or below SEED_MAX.
 */
#include "lab/survey/seed_range.h"

#include <string_view>

namespace delve::lab {

std::optional<SeedRange> seed_range(const Command& command, const SeedRangeArgs& args) {
    const SeedRange range{static_cast<std::uint32_t>(args.seed.value_or(1)),
                          args.count.value_or(1)};
    // The sum is taken in long long, so it cannot wrap. For example, seed 4294967295 with count 2
    // gives 4294967296 and is refused.
    if (range.first + range.count - 1 > SEED_MAX) {
        usage_error(command, "seeds go up to 4294967295: %lld seeds from %lu are too many",
                    range.count, static_cast<unsigned long>(range.first));
        return std::nullopt;
    }
    return range;
}

bool read_seed_range(const char* text, std::uint32_t& first, std::uint32_t& last) {
    const std::string_view range(text);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return false;
    const auto a = parse_whole(range.substr(0, dash), 0, SEED_MAX);
    const auto b = parse_whole(range.substr(dash + 1), 0, SEED_MAX);
    // A reversed range is refused. Equal ends give a single seed.
    if (!a || !b || *a > *b) return false;
    first = static_cast<std::uint32_t>(*a);
    last = static_cast<std::uint32_t>(*b);
    return true;
}

}  // namespace delve::lab
