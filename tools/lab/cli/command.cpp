/*
 * Prints a command's usage error printf-style on standard error with a pointer to its --help, and
 * returns EXIT_USAGE.
 */
#include "lab/cli/command.h"

#include <cstdarg>
#include <cstdio>

namespace delve::lab {

int usage_error(const char* command, const char* format, ...) {
    std::fprintf(stderr, "delve-lab %s: ", command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry 'delve-lab %s --help'.\n", command);
    return EXIT_USAGE;
}

}  // namespace delve::lab
