#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/peer/peer_connection_observer.h"
#include "rtc/StatsReport.h"

namespace velksdk {

// Works out from one statistics report which candidate pair carries the
// session and why ICE was slow or failed; reports "[ICE_DIAG]" lines.
class IceDiagnosticsCallback {
 public:
  struct PairDetail {
    std::string local_id;
    std::string remote_id;
    int64_t requests = 0;
    int64_t responses = 0;
    std::string state;
  };
  struct Line {
    bool warning = false;
    std::string text;
  };

  IceDiagnosticsCallback(int64_t costMs, const std::string& sessionId,
                         std::weak_ptr<PeerConnectionObserver> observer, int pairChanges,
                         int64_t gatheringMs, const std::string& candidates);

  void OnStatsDelivered(const std::shared_ptr<const rtc::StatsReport>& report);
  // The lines for one report, in order.
  std::vector<Line> ParseAndReportCandidatePairs(const rtc::StatsReport& report) const;

 private:
  std::vector<Line> ReportPerPairDetails(const rtc::StatsReport& report,
                                         const std::vector<PairDetail>& pairs) const;
  void ReportEvent(const std::string& text) const;

  const int64_t cost_;
  const std::string session_id_;
  const std::weak_ptr<PeerConnectionObserver> observer_;
  const int pair_changes_;
  const int64_t gathering_;
  const std::string candidates_;
};

}  // namespace velksdk
