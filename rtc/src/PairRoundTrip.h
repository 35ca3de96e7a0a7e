#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "rtc/StatsReport.h"

typedef struct _GstElement GstElement;
typedef struct stun_agent_t StunAgent;

namespace rtc {

// The selected candidate pair's round-trip time, which neither webrtcbin nor
// libnice reports: each statistics request sends one ICE connectivity check
// (a STUN binding request with the pair's credentials) from a socket of our
// own on the pair's local address to its remote end, and the next request
// reads the answer's arrival time the kernel stamped. A receive-only
// connection has no RTCP round trip, so this is its only measure.
//
// The probe socket never answers the checks the peer sends back to it, so
// the peer never finds a working path to it and keeps the pair it uses.
// On the connection's signalling thread only.
class PairRoundTrip {
 public:
  PairRoundTrip();
  ~PairRoundTrip();
  PairRoundTrip(const PairRoundTrip&) = delete;
  PairRoundTrip& operator=(const PairRoundTrip&) = delete;

  // Puts the latest round trip on the report's selected pair
  // (currentRoundTripTime, totalRoundTripTime, requestsSent, responsesReceived) and sends
  // the next check. The descriptions give the ICE credentials.
  void measure(StatsReport& report, GstElement* webrtcbin, const std::string& localSdp,
               const std::string& remoteSdp);
  void stop();

 private:
  struct Sent {
    uint8_t id[12];
    int64_t atNs;
  };
  struct Path {
    std::string localAddress, remoteAddress;
    int remotePort = 0;
    bool operator==(const Path& other) const {
      return localAddress == other.localAddress && remoteAddress == other.remoteAddress &&
             remotePort == other.remotePort;
    }
  };

  bool bindTo(const Path& path);
  void readAnswers();
  void send(GstElement* webrtcbin, const std::string& localSdp, const std::string& remoteSdp);

  int socket_ = -1;
  Path path_;
  // The agent keeps the checks it sent with a pointer to their key: both
  // change together.
  std::unique_ptr<StunAgent> agent_;
  std::string key_;
  std::deque<Sent> sent_;
  double latestSec_ = -1;
  double totalSec_ = 0;
  uint64_t answers_ = 0;
  uint64_t checks_ = 0;
};

}  // namespace rtc
