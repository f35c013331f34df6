#include "lab/survey/seed_range.h"

namespace delve::lab {

std::optional<SeedRange> seed_range(const Command& command, const SeedRangeArgs& args) {
    const SeedRange range{static_cast<std::uint32_t>(args.seed.value_or(1)),
                          args.count.value_or(1)};
    if (range.first + range.count - 1 > SEED_MAX) {
        usage_error(command, "seeds go up to 4294967295: %lld seeds from %lu are too many",
                    range.count, static_cast<unsigned long>(range.first));
        return std::nullopt;
    }
    return range;
}

}  // namespace delve::lab
