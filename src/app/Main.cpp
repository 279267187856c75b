// The quorvane executable.
#include "app/DemoMain.h"
#include "platform/Platform.h"

#ifdef QUORVANE_PROBE_QUALITY
#include "gpu/EnvProbes.h"
#endif

int main() {
    platform::returnFreedMemory();
    platform::enterProgramFolder();
#ifdef QUORVANE_PROBE_QUALITY
    // Test builds only: lighter probe filtering so that loading takes
    // seconds instead of minutes. The demo itself always filters fully.
    probeQuality = QUORVANE_PROBE_QUALITY;
#endif
    entryPoint();
}
