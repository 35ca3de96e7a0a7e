#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "VornConnectStats.h"
#include "corvane/Export.h"

namespace corvane {

// A Vorn leg's client statistics of one connect round: the connect record,
// the latest session statistics, and the numbered report offered to the peer
// (three sends 150 ms apart, then one a periodic tick, until acknowledged).
// Runs on the leg's task thread; the final payload may be taken where the leg
// stops. No hook is called under the reporter's lock.
class CORVANE_API VornConnectReporter : public std::enable_shared_from_this<VornConnectReporter> {
 public:
  struct Hooks {
    std::function<VornConnectStats::Round()> round;  // the leg's facts, read under its mutex
    // VornRtcClient::observeIce with no reason and budget 0.
    std::function<void(const std::string& name, int64_t steadyMs, bool sample)> observeIce;
    std::function<Json::Value()> iceReport;             // the current diagnostics' report; null when none
    std::function<Json::Value()> signalingDiagnostics;  // copied under the leg's mutex
    std::function<int64_t()> edgeRttLatest;             // VornEdgeRtt::latest of the current round
    std::function<bool()> channelOpen;                  // the control channel exists and is open
    std::function<void(const std::string& frame)> sendControl;
    std::function<void(int delayMs, std::function<void()> task)> postDelayed;  // on the leg's task thread
    std::function<bool()> closing;
    std::function<int64_t()> steadyMs;
  };

  static std::shared_ptr<VornConnectReporter> create(Hooks hooks);

  // Called with the leg's roundStartMs whenever a round begins: everything of the
  // last one is forgotten, and captures of another round are not stored.
  void beginRound(int64_t roundStartMs);
  void captureConnectStats(bool send);
  void captureVideoDemandTimeout(bool send);
  void resendConnectStats(bool force, bool periodic);
  // "rtcReportAck": counts for the current sequence of the round it arrived in.
  void onReportAck(uint64_t seq, int64_t roundStartMs);
  Json::Value clientStatsSnapshot();
  // Null when there is nothing to say.
  Json::Value finalClientStatsPayload(bool stopping);
  std::string finalClientStats();

  void setSessionStats(const Json::Value& stats);
  void setLastRttMs(int64_t rttMs);
  int64_t lastRttMs() const;
  Json::Value connectStats() const;  // the stored record; null before the first capture
  uint32_t reportSeq() const;
  uint32_t ackedReportSeq() const;
  uint32_t reportAttempts() const;

 private:
  explicit VornConnectReporter(Hooks hooks) : hooks_(std::move(hooks)) {}
  void scheduleRetry(uint32_t seq, int64_t roundStartMs);
  Json::Value iceReport() const;

  const Hooks hooks_;
  mutable std::mutex mutex_;
  int64_t roundStartMs_ = 0;
  Json::Value clientStats_{Json::objectValue};
  Json::Value sessionStats_{Json::objectValue};
  Json::Value lastSentReport_;
  uint32_t reportSeq_ = 0;
  uint32_t ackedReportSeq_ = 0;
  uint32_t reportAttempts_ = 0;
  int64_t lastRttMs_ = 0;
};

}  // namespace corvane
