// The quorvane executable.
#include <cstdio>
#include <cstring>

#include "app/DemoMain.h"
#include "platform/Platform.h"

#ifdef QUORVANE_PROBE_QUALITY
#include "gpu/EnvProbes.h"
#endif

// The demo takes no arguments; --help alone says so and what it does.
bool askedForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

int main(int argc, char** argv) {
    if (askedForHelp(argc, argv)) {
        std::printf(
            "usage: quorvane\n"
            "\n"
            "The demo: a dialog asks for the display mode, then the show plays full screen with its\n"
            "music until its end; Escape ends it at any time. It takes no options. Run it in its run\n"
            "folder (music.ogg and data/ beside it). The filtered probes of the first start are kept in\n"
            "$XDG_CACHE_HOME/quorvane or ~/.cache/quorvane for the next start.\n"
            "See also quorvane-capture --help and quorvane-studio --help.\n");
        return 0;
    }
    platform::returnFreedMemory();
    platform::enterProgramFolder();
#ifdef QUORVANE_PROBE_QUALITY
    // Test builds only: lighter probe filtering so that loading takes
    // seconds instead of minutes. The demo itself always filters fully.
    probeQuality = QUORVANE_PROBE_QUALITY;
#endif
    entryPoint();
}
