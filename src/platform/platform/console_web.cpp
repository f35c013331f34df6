// The console in a browser, built with Emscripten: the keys come from the
// page and the output goes to the page's terminal, through the functions of
// web/console_library.js. A key read waits for the page without blocking it:
// the JavaScript side suspends the game with Asyncify until a key arrives,
// and the browser's event loop runs meanwhile.
#include "platform/console.h"
#include "platform/disk.h"

extern "C" {
// The next byte the player typed, 0 to 255, or KEY_END when the page takes
// the game away (a new game, or a replay, started before this one ended).
// Suspends the game until there is one.
int delve_web_read_key();
// Shows output on the page's terminal.
void delve_web_write(const char* data, std::size_t size);
}

namespace delve::platform {

namespace {

int read_key(void*) {
    const int key = delve_web_read_key();
    return key >= 0 && key <= 255 ? key : KEY_END;
}

void write_output(void*, const char* data, std::size_t size) {
    delve_web_write(data, size);
}

}  // namespace

// The page is its own terminal: there is no mode to set or give back.
void console_open(const char*) {}

void console_close() {}

bool stderr_is_terminal() {
    return false;
}

KeySource console_keys() {
    return KeySource{nullptr, read_key};
}

OutputSink console_output() {
    return OutputSink{nullptr, write_output};
}

// The browser's files live in memory: there is no disk to push them to.
int sync_to_disk(std::FILE*) {
    return 0;
}

bool sync_folder_to_disk(const std::string&) {
    return false;
}

}  // namespace delve::platform
