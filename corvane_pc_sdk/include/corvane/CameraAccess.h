#pragma once

#include <functional>

#include "corvane/Export.h"

namespace corvane {

// Asks whether the cameras may be used; the answer comes later on the
// process's main event loop (GLib's default context). Here permission means
// that the camera devices can be opened.
CORVANE_API void MacRequestCameraAccess(std::function<void(bool granted)> callback);

}  // namespace corvane
