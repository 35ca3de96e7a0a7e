#pragma once

#include <memory>

typedef struct _GstBin GstBin;
typedef struct _GstPad GstPad;

namespace rtc {

class RtpTransceiver;
class DecodeQueues;
class TaskThread;

// Builds what follows a new webrtcbin source pad: for video a depayloader
// and an appsink of whole access units feeding the transceiver's receive
// stream; for audio depayloader, Opus decoder, volume and the default output.
// Runs on the pad-added streaming thread and touches only GStreamer and the
// thread-safe stream objects.
class ReceivePath {
 public:
  // False when the pad carries nothing this layer decodes (it is drained).
  // signaling: where audio's first-packet report runs.
  static bool link(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver, DecodeQueues& queues,
                   const std::shared_ptr<TaskThread>& signaling);

 private:
  static bool linkVideo(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver,
                        DecodeQueues& queues, const char* codec, unsigned ssrc);
  static bool linkAudio(GstBin* pipeline, GstPad* pad, RtpTransceiver& transceiver,
                        const std::shared_ptr<TaskThread>& signaling);
  static void drain(GstBin* pipeline, GstPad* pad);
};

}  // namespace rtc
