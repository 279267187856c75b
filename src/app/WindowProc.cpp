/*
 * Maps window events to the end of the run: Escape only posts a quit request for an event loop to
 * pick up, while a destroyed window ends the process on the spot.
 */
#include "app/WindowProc.h"

#include "common/Process.h"

int32_t windowProc(const platform::Event& event) {
    switch (event.kind) {
        case platform::EventKind::WindowDestroyed:
            platform::postQuit(0);
            endProcess(0);
        case platform::EventKind::KeyDown:
            if (event.key == platform::KeyEscape) platform::postQuit(0);
            return 0;
        case platform::EventKind::KeyUp:
            return 0;
        default:
            platform::defaultEventProcessing(event);
            return 0;
    }
}
