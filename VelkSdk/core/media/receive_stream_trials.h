#pragma once

#include <functional>
#include <string>

namespace velksdk {

// What the session's field trials make of every video receive stream:
// "WebRTC-LiteStreams-DisablePLI" (no key-frame request when the frame
// buffer runs dry) and "WebRTC-MaxWaitForKeyFrame" (how long a stream waits
// for a key frame, and for any other frame, before it counts as starved).
struct ReceiveStreamTrials {
  bool disable_pli = false;
  int max_wait_for_keyframe_ms = 200;
  int max_wait_for_frame_ms = 3000;

  // lookup answers a trial key (the session's trials); nack_history_ms is
  // 1000 for a stream with NACK and 0 without.
  static ReceiveStreamTrials Read(const std::function<std::string(const std::string&)>& lookup,
                                  int nack_history_ms);
};

// The wait for a key frame or another frame: the trial's "max_keyframe_ms" /
// "max_frame_ms" when it gives them, else from the NACK history h: h and 3h,
// or 200 and 3000 when h < 1 or 3h > 2999.
int DetermineMaxWaitForFrame(int nack_history_ms, bool is_keyframe, const std::string& max_wait_trial);

}  // namespace velksdk
