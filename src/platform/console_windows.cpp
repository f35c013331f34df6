// The console on Windows: `_getch` for single unechoed keys when standard
// input is a console, plain byte reads when it is a pipe or a file. The
// console's own mode is never changed, so there is nothing to restore.
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/console.h"

namespace delve::platform {

namespace {

bool keys_from_console = false;

int read_key(void*) {
    if (keys_from_console) {
        for (;;) {
            const int key = _getch();
            // Function and arrow keys come as two codes, 0 or 0xE0 and then
            // the key's own: ignore the pair as a whole.
            if (key == 0 || key == 0xE0) {
                _getch();
                continue;
            }
            return key & 0xFF;
        }
    }
    unsigned char key = 0;
    return _read(0, &key, 1) == 1 ? key : KEY_END;
}

void write_output(void*, const char* data, std::size_t size) {
    while (size > 0) {
        const unsigned chunk = size > 0x4000 ? 0x4000u : static_cast<unsigned>(size);
        const int n = _write(1, data, chunk);
        if (n <= 0) std::_Exit(1);  // the output is gone
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void end_process(void*, int status) {
    std::exit(status);
}

}  // namespace

void console_open(const char*) {
    keys_from_console = _isatty(0) != 0;
    // Line ends stay "\n", byte for byte as on every other platform.
    _setmode(1, _O_BINARY);
    _setmode(0, _O_BINARY);
}

void console_close() {}

void console_attach(GameIo& io) {
    io.context = nullptr;
    io.read_key = read_key;
    io.write = write_output;
    io.end = end_process;
    io.pending = 0;
}

std::uint32_t clock_seconds() {
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(std::time(nullptr)));
}

}  // namespace delve::platform
