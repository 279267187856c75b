/* Loaded into the demo by scripts/soak.sh (LD_PRELOAD): counts the buffer
 * swaps and notes when the sound device was last started, in the file that
 * QUORVANE_SOAK_RECORD names, rewritten on every event as one line:
 * "SWAPS STARTS LAST_START LAST_SWAP" (times in seconds on the monotonic
 * clock). The demo starts its device twice: when it opens it (then pauses
 * it for the loading) and when the show begins. */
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
static unsigned long long starts;
static double playStart;
static double lastSwap;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void write_record(void) {
    if (record == -2) {
        const char* path = getenv("QUORVANE_SOAK_RECORD");
        record = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (record < 0) return;
    char line[128];
    int n = snprintf(line, sizeof line, "%20llu %4llu %18.6f %18.6f\n", swaps, starts, playStart, lastSwap);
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

void SDL_PauseAudioDevice(uint32_t device, int pauseOn) {
    static void (*real)(uint32_t, int);
    if (!real) real = (void (*)(uint32_t, int))dlsym(RTLD_NEXT, "SDL_PauseAudioDevice");
    real(device, pauseOn);
    if (!pauseOn) {
        ++starts;
        playStart = now();
        write_record();
    }
}
