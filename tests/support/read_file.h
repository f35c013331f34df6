// A file read whole, for tests that check what was written.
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

}  // namespace delve::testing
