#pragma once

#include <cstdint>
#include <string>

namespace corvane::vornprobe {

// The credentials of the edge nodes for one answer's fragment: the SDK's
// texts around it, each replaceable through the environment; built for each
// probe and never kept or logged.
struct EdgeProbeCredentials {
  std::string username;
  std::string password;
  // False without a fragment: then no probe is sent.
  static bool configured(const std::string& ufrag, EdgeProbeCredentials& out);
};

// One STUN round trip over its own UDP socket, closed on every path.
// Returns the round trip in whole ms (at least 1), or 0 on any failure.
class ProbeSocket {
 public:
  ProbeSocket() = default;
  ~ProbeSocket();
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;

  int64_t roundTrip(const std::string& remote, const std::string& local, const EdgeProbeCredentials& credentials);

 private:
  int fd_ = -1;
};

}  // namespace corvane::vornprobe
