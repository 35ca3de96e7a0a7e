#pragma once

#include <cstdint>
#include <string>

#include "corvane/Export.h"

namespace corvane::vornlink {

// "host:port", "[v6]:port" for a host with a colon; empty for an empty host or a port not above 0.
CORVANE_API std::string formatAddr(const std::string& host, int64_t port);

}  // namespace corvane::vornlink
