// delve-lab: seeded play and the tools around the game.
#include <cstdio>
#include <string_view>

#include "base/thread_pool.h"
#include "game/version.h"
#include "lab/cli/command.h"
#include "lab/cli/options.h"
#include "recording/whole_file.h"

namespace {

// Lists every registered command with its summary, then only the first line of each command's
// examples.
void print_help() {
    std::fputs(
        "Usage: delve-lab COMMAND [OPTIONS]\n"
        "\n"
        "Tools around delve, built on the game's own code.\n"
        "\n"
        "Commands:\n",
        stdout);
    for (const delve::lab::Command* command : delve::lab::commands()) {
        std::printf("  %-10s %s\n", command->name, command->summary);
    }
    std::fputs("\nExamples:\n", stdout);
    for (const delve::lab::Command* command : delve::lab::commands()) {
        const std::string_view examples = command->examples;
        // With no newline, find gives npos and substr keeps the whole text.
        const std::string_view first = examples.substr(0, examples.find('\n'));
        // The view is cut mid-string, hence a precision-bounded %.*s rather than a plain %s.
        std::printf("  %.*s\n", static_cast<int>(first.size()), first.data());
    }
    std::fputs(
        "\n"
        "Options:\n"
        "  -h, --help     show this help\n"
        "  --version      show the version\n"
        "\n"
        "'delve-lab COMMAND --help' describes a command. An option's value follows\n"
        "it, as in '--seed 123' or '--seed=123'; '--' ends the options.\n"
        "\n",
        stdout);
    delve::lab::print_exit_status_table();
    std::fputs(
        "'play' and 'replay' otherwise end with the game's own status: 0 after death,\n"
        "the last key's code after victory, 1 when the keys run out during play.\n",
        stdout);
}

// The status to end with once `status` is the command's: what was written
// to standard output and standard error must have reached the system.
int finish(const delve::lab::Command* command, int status) {
    using namespace delve::lab;
    // Any failure to deliver standard output turns the status into EXIT_FILE, even after a command
    // that succeeded; a command already ending in EXIT_FILE skips the check.
    if (status != EXIT_FILE && finish_standard_output(command) != EXIT_OK) status = EXIT_FILE;
    if (delve::files::flush_failure(stderr) != 0) status = EXIT_FILE;  // nowhere left to say so
    return status;
}

}  // namespace

// Global options are recognized only as the first argument; anything else there must name a
// command.
int main(int argc, char** argv) {
    using namespace delve::lab;
    if (argc < 2) {
        std::fputs("delve-lab: a command is needed\nTry 'delve-lab --help'.\n", stderr);
        return finish(nullptr, EXIT_USAGE);
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        print_help();
        return finish(nullptr, EXIT_OK);
    }
    if (first == "--version") {
        std::printf("delve-lab %s\n", delve::GAME_VERSION);
        return finish(nullptr, EXIT_OK);
    }
    if (const Command* command = find_command(first)) {
        int status = EXIT_OK;
        try {
            // The command sees its own name as argv[0], with delve-lab's dropped.
            status = command->run(argc - 1, argv + 1);
        } catch (const delve::ThreadStartError& e) {
            // A thread pool that cannot start its threads ends the command with EXIT_THREADS and a
            // hint to lower --jobs; other exceptions are not caught here.
            status = fail(*command, EXIT_THREADS, "%s; give fewer with --jobs", e.what());
        }
        return finish(command, status);
    }
    std::fprintf(stderr, "delve-lab: '%s' is not a command\nTry 'delve-lab --help'.\n", argv[1]);
    return finish(nullptr, EXIT_USAGE);
}
