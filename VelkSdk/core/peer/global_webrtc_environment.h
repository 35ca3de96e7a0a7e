#pragma once

#include "rtc/Configuration.h"

namespace velksdk {

// Counted set-up of what every living factory shares: the log bridge. The
// first factory installs it at the log level of that moment, the last removes it.
void InitializeGlobalWebrtcEnvironment();
void CleanupGlobalWebrtcEnvironment();
// The bridge's callback for a new stack; empty when the level forwards nothing.
rtc::LogCallback GlobalWebrtcLogCallback();
int GlobalWebrtcFactoryCount();

}  // namespace velksdk
