#pragma once

#include <gst/gst.h>

namespace rtc {

// What reaches the data channels' SCTP decoder. The decoder removes its output
// pads when it stops, but a packet that arrives meanwhile makes a new pad whose
// task then waits for data forever, and stopping the pipeline joins that task.
// So before a connection stops, its SCTP input is cut off.
class SctpInput {
 public:
  // Drops every later packet to the SCTP decoders in bin and waits (at most
  // boundMs) for one being decoded now.
  static void cutOff(GstBin* bin, int boundMs = 500);
};

}  // namespace rtc
