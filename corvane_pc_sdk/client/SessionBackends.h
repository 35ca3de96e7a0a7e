#pragma once

#include "client/SessionFactory.h"

namespace corvane {

// The factory of the library: one maker per back-end built into it.
SessionFactory sessionBackends();

}  // namespace corvane
