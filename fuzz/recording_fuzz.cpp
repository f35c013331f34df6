// Fuzzes the recording reader with any bytes at all. Beyond not crashing:
// whatever it accepts must write back and read again to the same recording,
// and must replay to an end or to a turn out of sync, never hang or fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "recording/replay.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const delve::Recording& a, const delve::Recording& b) {
    if (a.format != b.format || a.game_version != b.game_version || a.seed != b.seed ||
        a.keys != b.keys || a.finished != b.finished || a.status != b.status ||
        a.turns.size() != b.turns.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.turns.size(); ++i) {
        if (a.turns[i].keys_end != b.turns[i].keys_end || a.turns[i].check != b.turns[i].check) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace delve;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Recording recording;
    std::string error;
    if (!parse_recording(text, recording, error)) {
        require(!error.empty());
        return 0;
    }
    require(error.empty());
    Recording again;
    require(parse_recording(format_recording(recording), again, error));
    require(same(recording, again));

    const ReplayReport report = replay_recording(recording, ReplayHooks{});
    require(report.ended != (report.out_of_sync_turn > 0));
    require(report.turns >= 0);
    return 0;
}
