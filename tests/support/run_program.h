// Runs a program with its output captured, for tests of whole commands.
// No shell comes between: the arguments reach the program as they are.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace delve::testing {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

namespace detail {

inline std::string scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/delve_run_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    return path;
}

inline std::string take_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

}  // namespace detail

// Runs `program` with `args` (whitespace-separated words), standard input
// from /dev/null, and returns its status and output.
inline ProgramRun run_program(const std::string& program, const std::string& args) {
    std::vector<std::string> words{program};
    std::istringstream split(args);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    std::transform(words.begin(), words.end(), std::back_inserter(argv),
                   [](std::string& word) { return word.data(); });
    argv.push_back(nullptr);

    ProgramRun run;
    const std::string out_path = detail::scratch_file();
    const std::string err_path = detail::scratch_file();
    if (out_path.empty() || err_path.empty()) return run;
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0) {
        while (waitpid(child, &status, 0) < 0) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = detail::take_file(out_path);
    run.err = detail::take_file(err_path);
    return run;
}

}  // namespace delve::testing
