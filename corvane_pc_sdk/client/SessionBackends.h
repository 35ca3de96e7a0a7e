#pragma once

#include "client/SessionFactory.h"

#include <string>

namespace corvane {

// The factory of the library: one maker per back-end built into it.
SessionFactory sessionBackends();

// Whether the pad masters an active event sync of that stream type (group control).
bool eventSyncMasterOf(const std::string& padCode, int streamType);

}  // namespace corvane
