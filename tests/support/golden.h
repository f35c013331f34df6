// The stored golden games (tests/golden/: NAME.keys played from a seed print
// NAME.out), for tests that play them in-process.
#pragma once

#include <string>

#include "support/read_file.h"

namespace delve::testing {

// A file of the golden games' folder, such as "victory.keys".
inline std::string golden_file(const std::string& name) {
    return read_file(std::string(DELVE_GOLDEN_DIR) + "/" + name);
}

}  // namespace delve::testing
