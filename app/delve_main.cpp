// delve: the game, on this process's console, seeded by the clock.
#include "platform/console.h"

int main() {
    return delve::platform::play_on_console("delve", delve::platform::clock_seconds()).status;
}
