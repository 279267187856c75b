// The demo window's event handling.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

// Escape pressed: quit request. Other keys and key releases: nothing.
// Window destroyed: the process ends at once (code 0). Anything else: the
// system's default handling.
int32_t windowProc(const platform::Event& event);
