#pragma once

#include <string>

#include "corvane/Export.h"

namespace corvane {

// A new random version-4 UUID, 36 lower-case characters in groups 8-4-4-4-12.
CORVANE_API std::string VornGenerateUuidV4();

}  // namespace corvane
