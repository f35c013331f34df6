// The stored golden games (tests/golden/: NAME.keys played from a seed print
// NAME.out), for tests that play them in-process.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace delve::testing {

// The whole of a file, byte for byte; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// A file of the golden games' folder, such as "victory.keys".
inline std::string golden_file(const std::string& name) {
    return read_file(std::string(DELVE_GOLDEN_DIR) + "/" + name);
}

}  // namespace delve::testing
