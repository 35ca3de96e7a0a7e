/*
 * Exports the SDK version string under an unmangled C name.
 */
#include "corvane/Export.h"

extern "C" CORVANE_API const char* corvane_sdk_version() { return "1.0.0"; }
