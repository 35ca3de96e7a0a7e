/*
 * Declares the receiver of one peer connection's state, candidate and error callbacks, together
 * with the measurements they share. One ICE state opens a measurement and a later one closes it,
 * while the gathering callbacks supply further figures, so the result depends on callbacks being
 * delivered in the order they happened. The fields have no lock and rely on the single-thread rule
 * stated at the class.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/peer/peer_connection_observer.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtcTypes.h"

namespace velksdk {

// Names and reports the connection's states, times ICE checking and gathering,
// and has each checking period diagnosed once. All calls on the signalling thread.
class ConnectionStateManager : public SessionComponentBase {
 public:
  ConnectionStateManager(const std::string& sessionId,
                         std::weak_ptr<PeerConnectionObserver> observer);
  ~ConnectionStateManager() override;

  void SetPeerConnection(std::shared_ptr<rtc::PeerConnection> pc);
  void OnSignalingStateChange(rtc::SignalingState state);
  void OnIceConnectionStateChange(rtc::IceConnectionState state);
  void OnConnectionStateChange(rtc::PeerConnectionState state);
  void OnIceGatheringStateChange(rtc::IceGatheringState state);
  void OnIceSelectedCandidatePairChanged(const std::string& local, int localPort,
                                         const std::string& remote, int remotePort,
                                         const std::string& reason);
  void OnIceCandidateError(const std::string& host, const std::string& url, int errorCode,
                           const std::string& errorText);
  void OnLocalCandidateGathered(const std::string& networkName, const std::string& networkType,
                                const std::string& protocol, const std::string& address);
  void CollectIceDiagnostics(int64_t costMs);
  void CollectStatsNew(const std::shared_ptr<rtc::PeerConnection>& pc,
                       rtc::StatsCallback callback);

  static std::string SignalingStateToString(int state);
  static std::string IceConnectionStateToString(int state);
  static std::string PeerConnectionStateToString(int state);

 private:
  using Clock = std::chrono::steady_clock;
  void Report(const std::string& text);

  // Weak, so that this object does not prolong the observer's life or form an ownership cycle with
  // it.
  std::weak_ptr<PeerConnectionObserver> observer_;
  Clock::time_point checking_start_;
  // True from kChecking until connected, completed or failed; checking_start_ has meaning only
  // while this is set.
  bool checking_ = false;
  Clock::time_point gathering_start_;
  bool gathering_ = false;
  // Duration of the last completed gathering run, or -1 when none has completed since the latest
  // start.
  int64_t gathering_ms_ = -1;
  int local_candidates_ = 0;
  std::string candidate_summary_;
  std::shared_ptr<rtc::PeerConnection> pc_;
  // Reset by kChecking, whereas the candidate count and summary are reset by the start of
  // gathering.
  int pair_changes_ = 0;
  bool ice_connected_ = false;  // connected or completed
};

}  // namespace velksdk
