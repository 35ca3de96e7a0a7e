#pragma once

#include <gst/gst.h>

namespace rtc {

// What reaches the data channels' SCTP decoder. The decoder removes its output
// pads when it stops, but a packet that arrives meanwhile makes a new pad whose
// task then waits for data forever, and stopping the pipeline joins that task.
// So before a connection stops, its SCTP input is cut off.
//
// A stopped output task of the SCTP decoder or encoder is also started again by
// a reconfigure event from downstream (webrtcbin unlinks a closing channel's
// sink meanwhile), with its queue no longer flushing: stopping that pad then
// waits for it forever. So both are guarded from the start: once their
// connection closes, reconfigure events no longer reach their outputs and a
// pad the decoder makes is flushed at once.
class SctpInput {
 public:
  // Guards element when it is an SCTP decoder or encoder.
  static void guard(GstElement* element);
  // Closes the guards of the SCTP elements in bin, flushes the encoders'
  // inputs (a channel's source may wait there for room in SCTP's send buffer
  // that a vanished peer never makes), drops every later packet to the
  // decoders and waits (at most boundMs) for one being decoded now.
  static void cutOff(GstBin* bin, int boundMs = 500);
  // Stops for good every output task of the SCTP elements in bin that still
  // runs once the pipeline stopped (one started again meanwhile, or an element
  // webrtcbin brought up during the stop): releasing the pipeline would wait
  // for it. Their queues let a waiting task go only when flushed, and a
  // stopped pad refuses a flush event, so its handler gets the flush directly.
  static void releaseTasks(GstBin* bin);
};

}  // namespace rtc
