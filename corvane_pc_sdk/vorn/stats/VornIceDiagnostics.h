#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtcTypes.h"
#include "rtc/StatsReport.h"

namespace rtc {
class DataChannel;
}

namespace corvane {

// Where one connect round of a Vorn leg stopped: candidate counts, ICE
// milestones and named observations with a statistics sample; the "ice"
// member of the connect statistics. Times are monotonic ms from the start.
class CORVANE_API VornIceDiagnostics : public std::enable_shared_from_this<VornIceDiagnostics> {
 public:
  using MediaTarget = std::pair<std::string, std::string>;  // "host:port", "udp"/"tcp"
  // The connection states at the moment of an observation.
  struct Snapshot {
    rtc::IceConnectionState ice = rtc::IceConnectionState::kNew;
    rtc::PeerConnectionState peer = rtc::PeerConnectionState::kNew;
    rtc::IceGatheringState gathering = rtc::IceGatheringState::kNew;
    std::optional<rtc::DataChannelState> channel;
  };
  using StatsRequest = std::function<void(rtc::StatsCallback)>;

  explicit VornIceDiagnostics(int64_t startMs) : start_(startMs) {}

  int64_t elapsed(int64_t nowMs) const { return nowMs > start_ ? nowMs - start_ : 0; }
  void noteOffer(const std::string& sdp);
  void noteAnswer(const std::string& sdp);
  void noteAnswerApplied(int64_t nowMs);
  void noteIceState(rtc::IceConnectionState state, int64_t nowMs);

  void observe(const std::string& name, int64_t nowMs, const rtc::PeerConnection& peer,
               const rtc::DataChannel* channel, const char* reason, int64_t budgetMs, bool sample);
  // The same with the states and the statistics request given directly.
  void observe(const std::string& name, int64_t nowMs, const Snapshot& states, const char* reason, int64_t budgetMs,
               bool sample, StatsRequest request);

  Json::Value report() const;
  bool samplesPending() const;

  // "host:port" in canonical form (IPv6 in brackets) of a literal address; nullopt otherwise.
  static std::optional<MediaTarget> mediaTarget(const std::string& address, const std::string& port,
                                                const std::string& transport);
  static size_t candidateLines(const std::string& sdp);
  static Json::Value summarize(const rtc::StatsReport& stats, const std::set<MediaTarget>& targets,
                               std::string& dtlsState);

 private:
  bool refuses(const std::string& name) const;  // lock held
  void collect(const std::string& name, const StatsRequest& request, std::set<MediaTarget> targets);

  const int64_t start_;
  mutable std::mutex mutex_;
  Json::Value report_{Json::objectValue};
  std::set<MediaTarget> targets_;
};

}  // namespace corvane
