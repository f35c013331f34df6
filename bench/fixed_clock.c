/* Preloaded into delve by measure.sh: the clock reads FIXED_CLOCK seconds, so
   delve plays the same game as `delve-lab replay --seed FIXED_CLOCK`. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* out) {
    const char* text = getenv("FIXED_CLOCK");
    time_t now = text ? (time_t)strtoll(text, NULL, 10) : 0;
    if (out) *out = now;
    return now;
}
