#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "JsonLineProcess.h"
#include "rtc/PeerConnection.h"

namespace rtc::test {

// A lossy, delaying UDP link on 127.0.0.1 between two peers (side a and
// side b), run by emulator/tools/lossy_link.py. Every candidate a side
// gives the other is rewritten to the relay port that stands for it.
class LossyLink {
 public:
  struct Shape {
    double lossPercent = 0;
    int delayMs = 0;
    int burst = 1;  // datagrams lost together per loss
  };
  struct Counts {
    uint64_t forwarded = 0;
    uint64_t dropped = 0;
    // RTP packets dropped, by payload type: media, and padding alone.
    std::map<int, uint64_t> droppedMedia;
    std::map<int, uint64_t> droppedPadding;
  };

  LossyLink() = default;
  ~LossyLink();
  LossyLink(const LossyLink&) = delete;
  LossyLink& operator=(const LossyLink&) = delete;

  bool start(std::string* error);
  void stop();

  // Towards side "a", "b" or "both".
  bool shape(const std::string& to, const Shape& shape);
  bool blackout(double seconds);
  // Every STUN binding request (or, with responses, success response)
  // towards side `to` is dropped for that long.
  bool dropStun(const std::string& to, bool responses, double seconds);
  Counts counts(const std::string& to);

  // The candidate side `from` gave, as the other side must see it; empty for
  // candidates that would pass by the relay (TCP, other addresses).
  std::optional<IceCandidate> rewrite(const std::string& from, const IceCandidate& candidate);
  // The description's a=candidate lines rewritten the same way (others dropped).
  std::string rewriteDescription(const std::string& from, const std::string& sdp);

 private:
  bool request(Json::Value command, Json::Value* reply = nullptr);
  std::optional<std::string> rewriteLine(const std::string& from, const std::string& line);

  JsonLineProcess relay_;
  std::mutex mutex_;
  int nextSeq_ = 1;
};

}  // namespace rtc::test
