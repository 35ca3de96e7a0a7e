#pragma once

namespace corvane {

// What the batch routes tell group control: the stream type of the current
// batch. Group control fills it in; until then the call is only logged.
void setBatchGroupStreamType(int streamType);

}  // namespace corvane
