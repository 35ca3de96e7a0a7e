#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "rtc/RtpTransceiver.h"

typedef struct _GstElement GstElement;

namespace rtc {

// The connection's transceivers in m-line order of creation. Shared with the
// pad handlers, which look a transceiver up on a streaming thread.
class TransceiverList {
 public:
  void add(std::shared_ptr<RtpTransceiver> transceiver);
  // Ours for a webrtcbin transceiver; one made by webrtcbin (from a remote
  // offer) is wrapped on first sight.
  std::shared_ptr<RtpTransceiver> find(GstWebRTCRTPTransceiver* transceiver);
  // Wraps every transceiver of webrtcbin not yet known.
  void sync(GstElement* webrtc);
  std::vector<std::shared_ptr<RtpTransceiver>> all() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<RtpTransceiver>> list_;
};

}  // namespace rtc
