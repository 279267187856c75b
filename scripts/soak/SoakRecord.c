/* Loaded into the demo by scripts/soak.sh (LD_PRELOAD): counts the buffer
 * swaps and notes when the last one happened, in the file that
 * QUORVANE_SOAK_RECORD names, rewritten on every swap as one line:
 * "SWAPS LAST_SWAP", the time in seconds on the wall clock (the clock the
 * soak's stamps of the demo's stderr use). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int record = -2;
static unsigned long long swaps;
static double lastSwap;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void write_record(void) {
    if (record == -2) {
        const char* path = getenv("QUORVANE_SOAK_RECORD");
        record = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (record < 0) return;
    char line[96];
    int n = snprintf(line, sizeof line, "%20llu %18.6f\n", swaps, lastSwap);
    if (n > 0) (void)!pwrite(record, line, (size_t)n, 0);
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    ++swaps;
    lastSwap = now();
    write_record();
}
