#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/probe/probe_types.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionObserver.h"
#include "rtc/StatsReport.h"

namespace velksdk::probe {

class ProbePeerConnectionFactory;

// One probe of one node: a receive-only video offer, the node's answer, the
// ICE state with the connect time, and statistics turned into samples.
// Owned by shared pointer; the factory must outlive it.
class ProbePeerConnection : public std::enable_shared_from_this<ProbePeerConnection> {
 public:
  enum State : int32_t { IDLE = 0, CONNECTING = 1, CONNECTED = 2, FAILED = 3, CLOSED = 4 };
  using StatsHandler = std::function<void(const ProbeStats&)>;

  // Longest wait for the local offer.
  static constexpr int kOfferWaitMs = 5000;

  ProbePeerConnection(const std::string& domain, ProbePeerConnectionFactory* factory);
  ~ProbePeerConnection();

  // The offer as created (no candidates yet), or "" on any failure. Blocks up
  // to kOfferWaitMs: never on the probe's signalling thread.
  std::string CreateOfferAndGetSdp();
  bool SetAnswerSdp(const std::string& answer);
  // Applies sdp as the remote answer without a local offer.
  bool Start(const std::string& sdp);

  void SetOnConnected(std::function<void()> callback);
  void SetOnFailed(std::function<void(const std::string&)> callback);

  // While connected a report is asked for and the handler runs later on the
  // signalling thread; otherwise it runs at once with zeros. Empty: only the
  // latest sample is refreshed.
  void CollectStats(StatsHandler handler);
  ProbeStats GetLatestStats() const;

  State GetState() const { return static_cast<State>(state_.load()); }
  bool IsConnected() const { return GetState() == CONNECTED; }
  const std::string& GetDomain() const { return domain_; }
  int64_t GetConnectTimeMs() const { return connect_time_ms_.load(); }

  // Once; no callback of this connection runs after it returns.
  void Close();

  // One sample from a report: first candidate pair's round trip, worst
  // inbound jitter, loss over all inbound streams.
  // received and lost, when given, get the packet sums behind the loss rate.
  static ProbeStats SampleFromReport(const rtc::StatsReport& report, int64_t connectTimeMs, int64_t nowMs,
                                     uint32_t* received = nullptr, int32_t* lost = nullptr);
  static int64_t NowMs();

 private:
  class InternalObserver;
  void OnIceConnectionStateChanged(rtc::IceConnectionState state);
  void StoreStats(const ProbeStats& stats);
  std::shared_ptr<rtc::PeerConnection> Connection() const;
  void DropConnection();
  void LogStates(const char* after, const std::shared_ptr<rtc::PeerConnection>& pc) const;

  const std::string domain_;
  ProbePeerConnectionFactory* const factory_;
  std::atomic<int32_t> state_{IDLE};
  // Guards the connection and the observer against a Close on another thread.
  mutable std::mutex pc_mutex_;
  std::shared_ptr<rtc::PeerConnection> peer_connection_;
  std::unique_ptr<InternalObserver> observer_;
  int64_t start_time_ms_ = 0;
  std::atomic<int64_t> connect_time_ms_{0};
  mutable std::mutex stats_mutex_;
  ProbeStats latest_stats_;
  std::mutex callback_mutex_;
  std::function<void()> on_connected_;
  std::function<void(const std::string&)> on_failed_;
};

}  // namespace velksdk::probe
