// delve-lab: seeded play and the tools around the game.
#include <cstdio>
#include <cstring>

#include "game/version.h"
#include "lab/cli/command.h"

namespace {

// The command table and the examples both come from the commands() list. A command with a null
// example adds no example line.
void print_help() {
    std::fputs(
        "Usage: delve-lab COMMAND [OPTIONS]\n"
        "\n"
        "Tools around delve, built on the game's own code.\n"
        "\n"
        "Commands:\n",
        stdout);
    const delve::lab::Command* list = delve::lab::commands();
    for (int i = 0; i < delve::lab::command_count(); ++i) {
        std::printf("  %-10s %s\n", list[i].name, list[i].summary);
    }
    std::fputs("\nExamples:\n", stdout);
    for (int i = 0; i < delve::lab::command_count(); ++i) {
        if (list[i].example != nullptr) std::printf("  %s\n", list[i].example);
    }
    std::fputs(
        "\n"
        "Options:\n"
        "  -h, --help     show this help\n"
        "  --version      show the version\n"
        "\n"
        "'delve-lab COMMAND --help' describes a command.\n"
        "Exit status: a command's own, 1 when a check fails, 2 on a usage error.\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace delve::lab;
    if (argc < 2) {
        std::fputs("delve-lab: a command is needed\nTry 'delve-lab --help'.\n", stderr);
        return EXIT_USAGE;
    }
    // Help and version are checked before the command names.
    if (is_help(argv[1])) {
        print_help();
        return EXIT_OK;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("delve-lab %s\n", delve::GAME_VERSION);
        return EXIT_OK;
    }
    const Command* list = commands();
    for (int i = 0; i < command_count(); ++i) {
        // The command sees argv shifted by one, so its argv[0] is its own name. Its status becomes
        // the program's.
        if (std::strcmp(argv[1], list[i].name) == 0) return list[i].run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "delve-lab: '%s' is not a command\nTry 'delve-lab --help'.\n", argv[1]);
    return EXIT_USAGE;
}
