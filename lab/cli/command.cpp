/*
 * Gives the lab's commands their shared messages on standard error, each prefixed "delve-lab NAME:
 * " by print_message, and a standard output whose failures are reported once.
 * write_standard_output keeps the first write failure in file-level state, and
 * finish_standard_output reads it after flushing, so it belongs after the last write.
 */
#include "lab/cli/command.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "recording/whole_file.h"

namespace delve::lab {

// A linear scan of EXIT_STATUSES in table order.
const ExitStatus* exit_status(int status) {
    for (const ExitStatus& line : EXIT_STATUSES) {
        if (line.status == status) return &line;
    }
    return nullptr;
}

namespace {

// Set by the first failed write only and never cleared afterwards.
int standard_output_error = 0;  // why the first write_standard_output failed; 0: none did

#if defined(__GNUC__)
__attribute__((format(printf, 2, 0)))
#endif
void print_message(const Command& command, const char* format, va_list args) {
    std::fprintf(stderr, "delve-lab %s: ", command.name);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
}

}  // namespace

int usage_error(const Command& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_message(command, format, args);
    va_end(args);
    std::fprintf(stderr, "Try 'delve-lab %s --help'.\n", command.name);
    return EXIT_USAGE;
}

void say(const Command& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_message(command, format, args);
    va_end(args);
}

int fail(const Command& command, int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_message(command, format, args);
    va_end(args);
    return status;
}

void write_standard_output(std::string_view text) {
    // errno is cleared first, so a short write that sets no errno is still recorded, as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() &&
        standard_output_error == 0) {
        standard_output_error = errno != 0 ? errno : EIO;
    }
}

int finish_standard_output(const Command* command) {
    int reason = files::flush_failure(stdout);
    // An earlier write failure outranks the flush's reason, being the first one.
    if (standard_output_error != 0) reason = standard_output_error;  // the first failure's
    if (reason == 0) return EXIT_OK;
    // With a null command the prefix reads just "delve-lab:".
    std::fprintf(stderr, "delve-lab%s%s: cannot write standard output: %s\n",
                 command != nullptr ? " " : "", command != nullptr ? command->name : "",
                 std::strerror(reason));
    return EXIT_FILE;
}

}  // namespace delve::lab
