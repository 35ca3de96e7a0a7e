#pragma once

#include <gst/gst.h>

namespace rtc {

// Stops a connection's pipeline so that no streaming task of it outlives the
// stop: the SCTP input is cut off first, and an element that webrtcbin
// started on its own while the pipeline went down (a data-channel transport
// made late) is stopped too. Such a task, left waiting for data, would hang
// the pipeline's release (removing a pad joins its task).
class PipelineShutdown {
 public:
  static void run(GstElement* pipeline);
};

}  // namespace rtc
