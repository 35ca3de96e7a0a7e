/*
 * Writes the given stream type to the debug log and stores nothing.
 */
#include "batch/BatchGroupControl.h"

#include "core/engine/Log.h"

namespace corvane {

void setBatchGroupStreamType(int streamType) { debug("[batch] group control stream type {}", streamType); }

}  // namespace corvane
