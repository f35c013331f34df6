// The console on Windows: `_getch` for single unechoed keys when standard
// input is a console, plain byte reads when it is a pipe or a file. The
// console's own mode is never changed, so there is nothing to restore.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/disk.h"

namespace delve::platform {

namespace {

constexpr int KEY_CTRL_C = 3;               // what _getch gives for Ctrl-C
constexpr int KEY_EXTENDED_A = 0;           // first code of a function key
constexpr int KEY_EXTENDED_B = 0xE0;        // first code of an arrow or editing key
constexpr unsigned WRITE_CHUNK = 1u << 14;  // _write takes an unsigned count
constexpr int STATUS_OUTPUT_LOST = 1;

bool keys_from_console = false;

// Whether standard input is a console. Not `_isatty`: it also answers yes
// for the NUL device and other character devices, which `_getch` cannot
// read from.
bool stdin_is_console() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int read_console_key() {
    for (;;) {
        const int key = _getch();
        // Function and arrow keys come as two codes, 0 or 0xE0 and then the
        // key's own: ignore the pair as a whole.
        if (key == KEY_EXTENDED_A || key == KEY_EXTENDED_B) {
            _getch();
            continue;
        }
        // _getch reads Ctrl-C as a key rather than letting it interrupt;
        // make it interrupt, as it does everywhere else.
        if (key == KEY_CTRL_C) {
            std::raise(SIGINT);
            continue;  // a handler someone installed chose to go on
        }
        return key & 0xFF;
    }
}

int read_byte() {
    unsigned char key = 0;
    return _read(0, &key, 1) == 1 ? key : KEY_END;  // 0 at the end, -1 on an error
}

int read_key(void*) {
    return keys_from_console ? read_console_key() : read_byte();
}

// The key that closes an ending: its first code closes it, even the 0 or
// 0xE0 that begins a function or arrow key. The second code of such a key
// waits inside the runtime, and keys typed after it in the console's
// buffer: both are dropped, so that none reaches the shell.
int read_last_key(void*) {
    if (!keys_from_console) return read_byte();
    int key = _getch();
    while (key == KEY_CTRL_C) {
        std::raise(SIGINT);
        key = _getch();  // a handler someone installed chose to go on
    }
    if (key == KEY_EXTENDED_A || key == KEY_EXTENDED_B) _getch();
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    return key & 0xFF;
}

void write_output(void*, const char* data, std::size_t size) {
    while (size > 0) {
        const unsigned chunk = size > WRITE_CHUNK ? WRITE_CHUNK : static_cast<unsigned>(size);
        const int n = _write(1, data, chunk);
        if (n <= 0) std::_Exit(STATUS_OUTPUT_LOST);  // nobody can see the game any more
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void console_open(const char*) {
    keys_from_console = stdin_is_console();
    // Binary mode: line ends stay "\n", byte for byte as on every other
    // platform, and a 0x1A byte in piped keys is a key, not the end of input.
    _setmode(1, _O_BINARY);
    _setmode(0, _O_BINARY);
}

void console_close() {}

bool stderr_is_terminal() {
    return _isatty(2) != 0;
}

KeySource console_keys() {
    return KeySource{nullptr, read_key, read_last_key};
}

OutputSink console_output() {
    return OutputSink{nullptr, write_output};
}

int sync_to_disk(std::FILE* stream) {
    errno = 0;
    if (_commit(_fileno(stream)) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// Windows has no way to push a folder's entries: a rename is as durable as
// the system makes it.
bool sync_folder_to_disk(const std::string&) {
    return false;
}

}  // namespace delve::platform
