/*
 * Turns the state callbacks of one peer connection into log lines and observer events, and
 * measures how long ICE takes. The checking state starts a clock and zeroes the pair-change count;
 * the next connected, completed or failed state stops the clock and requests statistics, which an
 * IceDiagnosticsCallback turns into a diagnosis. The gathering and candidate callbacks fill in
 * figures that travel with that request. The observer is held weakly and locked for each report,
 * so events are dropped once it is gone.
 */
#include "core/connection/connection_state_manager.h"

#include <algorithm>

#include "core/connection/ice_diagnostics.h"
#include "logger/log_utils.h"

namespace velksdk {

namespace {

// The enum's numeric value is the index, so each name table must keep the order of its enum. N is
// deduced from the table, which makes the range check follow the number of names. With the six
// signalling names, state 5 gives "kClosed" and state 6 gives "Unknown SignalingState(6)"; a
// negative value takes the same path.
template <size_t N>
std::string NameOf(const char* const (&names)[N], int state, const char* kind) {
  if (state >= 0 && state < static_cast<int>(N)) return names[state];
  return std::string("Unknown ") + kind + "(" + std::to_string(state) + ")";
}

// The steady clock keeps the result correct when the wall clock is changed. Fractions of a
// millisecond are cut off.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

ConnectionStateManager::ConnectionStateManager(const std::string& sessionId,
                                               std::weak_ptr<PeerConnectionObserver> observer)
    : SessionComponentBase("ConnectionStateManager", sessionId), observer_(std::move(observer)) {
  LogUtils::d(log_tag_, "Creating ConnectionStateManager");
}

ConnectionStateManager::~ConnectionStateManager() {
  LogUtils::d(log_tag_, "Destroying ConnectionStateManager");
  pc_.reset();
}

std::string ConnectionStateManager::SignalingStateToString(int state) {
  static const char* const kNames[] = {"kStable",          "kHaveLocalOffer",
                                       "kHaveLocalPrAnswer", "kHaveRemoteOffer",
                                       "kHaveRemotePrAnswer", "kClosed"};
  return NameOf(kNames, state, "SignalingState");
}

std::string ConnectionStateManager::IceConnectionStateToString(int state) {
  static const char* const kNames[] = {
      "kIceConnectionNew",    "kIceConnectionChecking",     "kIceConnectionConnected",
      "kIceConnectionCompleted", "kIceConnectionFailed", "kIceConnectionDisconnected",
      "kIceConnectionClosed"};
  return NameOf(kNames, state, "IceConnectionState");
}

std::string ConnectionStateManager::PeerConnectionStateToString(int state) {
  static const char* const kNames[] = {"kNew",          "kConnecting", "kConnected",
                                       "kDisconnected", "kFailed",     "kClosed"};
  return NameOf(kNames, state, "PeerConnectionState");
}

// Has to run before ICE checking ends, since CollectIceDiagnostics() gives up with a warning while
// no connection is set.
void ConnectionStateManager::SetPeerConnection(std::shared_ptr<rtc::PeerConnection> pc) {
  pc_ = std::move(pc);
}

void ConnectionStateManager::Report(const std::string& text) {
  if (auto observer = observer_.lock()) observer->ReportPeerEvent(text);
}

// Signalling states are only logged; unlike the ICE and peer states they are not passed to the
// observer.
void ConnectionStateManager::OnSignalingStateChange(rtc::SignalingState state) {
  LogUtils::d(log_tag_, "SignalingState: " + SignalingStateToString(static_cast<int>(state)));
}

void ConnectionStateManager::OnIceConnectionStateChange(rtc::IceConnectionState state) {
  const std::string text =
      "OnIceConnectionChange = " + IceConnectionStateToString(static_cast<int>(state));
  // The old value must be read before the next statement overwrites it. It decides below whether
  // kCompleted is news: checking, connected, completed announces the connection once, at
  // connected, while checking straight to completed announces it at completed.
  const bool wasConnected = ice_connected_;
  ice_connected_ = state == rtc::IceConnectionState::kConnected ||
                   state == rtc::IceConnectionState::kCompleted;
  LogUtils::i(log_tag_, text);
  // Each kChecking restarts the clock and the pair count, so a later ICE restart is measured on
  // its own. Disconnected leaves a running measurement open, and its time then counts towards the
  // cost.
  if (state == rtc::IceConnectionState::kChecking) {
    checking_start_ = Clock::now();
    checking_ = true;
    pair_changes_ = 0;
  } else if ((state == rtc::IceConnectionState::kConnected ||
              state == rtc::IceConnectionState::kCompleted ||
              state == rtc::IceConnectionState::kFailed) &&
             checking_) {
    // libnice may go from checking straight to completed.
    checking_ = false;
    // Because checking_ is already cleared here, a kCompleted that follows kConnected does not ask
    // for a second diagnosis.
    CollectIceDiagnostics(MsSince(checking_start_));
  }
  // The locked pointer keeps the observer alive through all the calls below. The diagnosis was
  // requested before this point, so its log lines do not depend on the observer.
  auto observer = observer_.lock();
  if (!observer) return;
  observer->ReportPeerEvent(text);
  if (state == rtc::IceConnectionState::kDisconnected) observer->OnIceDisconnected();
  if (state == rtc::IceConnectionState::kFailed) observer->OnIceFailed();
  // kConnected is announced each time it arrives, even after kCompleted; only kCompleted is
  // filtered by the earlier state.
  if (state == rtc::IceConnectionState::kConnected ||
      (state == rtc::IceConnectionState::kCompleted && !wasConnected)) {
    observer->OnIceConnected();
  }
}

// kNew, kConnecting and kClosed reach the observer only as text, while the other three states also
// trigger a call of their own.
void ConnectionStateManager::OnConnectionStateChange(rtc::PeerConnectionState state) {
  const std::string text =
      "PeerConnectionState: " + PeerConnectionStateToString(static_cast<int>(state));
  LogUtils::i(log_tag_, text);
  auto observer = observer_.lock();
  if (!observer) return;
  observer->ReportPeerEvent(text);
  if (state == rtc::PeerConnectionState::kConnected) observer->OnPeerConnected();
  if (state == rtc::PeerConnectionState::kDisconnected) observer->OnPeerDisconnected();
  if (state == rtc::PeerConnectionState::kFailed) observer->OnPeerFailed();
}

// A new gathering run discards the previous run's candidates and duration. The duration stays at
// -1 until the run completes, so a diagnosis made while gathering is still going shows
// "gathering=-1ms". A completion without a start seen before it is ignored.
void ConnectionStateManager::OnIceGatheringStateChange(rtc::IceGatheringState state) {
  if (state == rtc::IceGatheringState::kGathering) {
    gathering_start_ = Clock::now();
    gathering_ = true;
    local_candidates_ = 0;
    candidate_summary_.clear();
    gathering_ms_ = -1;
  } else if (state == rtc::IceGatheringState::kComplete && gathering_) {
    gathering_ms_ = MsSince(gathering_start_);
    gathering_ = false;
  }
}

void ConnectionStateManager::OnLocalCandidateGathered(const std::string& networkName,
                                                      const std::string&,
                                                      const std::string& protocol,
                                                      const std::string&) {
  // The counter goes on past ten while the summary stops there. With 12 candidates the diagnosis
  // shows the count 12 followed by the first ten names.
  if (local_candidates_++ >= 10) return;
  std::string name = networkName;
  // The diagnosis line separates its fields with spaces, so a space in a network name would split
  // the candidates field.
  std::replace(name.begin(), name.end(), ' ', '_');
  if (!candidate_summary_.empty()) candidate_summary_ += ",";
  candidate_summary_ += name + "/" + protocol;
}

void ConnectionStateManager::OnIceSelectedCandidatePairChanged(const std::string& local,
                                                               int localPort,
                                                               const std::string& remote,
                                                               int remotePort,
                                                               const std::string& reason) {
  // Numbered from the last kChecking. Changes after ICE has connected still get a number, but a
  // diagnosis already started keeps the count it was given.
  ++pair_changes_;
  const std::string text = "[ICE_DIAG] pair_changed #" + std::to_string(pair_changes_) +
                           " local=" + local + ":" + std::to_string(localPort) +
                           " remote=" + remote + ":" + std::to_string(remotePort) +
                           " reason=" + reason;
  Report(text);
  LogUtils::i(log_tag_, text);
}

void ConnectionStateManager::OnIceCandidateError(const std::string& host, const std::string& url,
                                                 int errorCode, const std::string& errorText) {
  const std::string text = "[ICE_DIAG] candidate_error host=" + host + " url=" + url +
                           " error_code=" + std::to_string(errorCode) +
                           " error_text=" + errorText;
  Report(text);
  LogUtils::w(log_tag_, text);
}

// The figures are copied into the callback object now, so later state changes cannot alter the
// diagnosis. The lambda holds that object and not this manager, which may therefore be destroyed
// before the statistics arrive.
void ConnectionStateManager::CollectIceDiagnostics(int64_t costMs) {
  if (!pc_) {
    LogUtils::w(log_tag_, "Cannot collect ICE diagnostics: PeerConnection is null");
    return;
  }
  // Two candidates give, for example, "2(wlan0/udp,wlan0/tcp)".
  const std::string candidates =
      std::to_string(local_candidates_) + "(" + candidate_summary_ + ")";
  auto diagnosis = std::make_shared<IceDiagnosticsCallback>(
      costMs, session_id_, observer_, pair_changes_, gathering_ms_, candidates);
  pc_->getStats([diagnosis](std::shared_ptr<const rtc::StatsReport> report) {
    diagnosis->OnStatsDelivered(report);
  });
}

// Queries the connection passed in, not pc_. When it is null the callback is never invoked, so a
// caller must not wait for it.
void ConnectionStateManager::CollectStatsNew(const std::shared_ptr<rtc::PeerConnection>& pc,
                                             rtc::StatsCallback callback) {
  if (!pc) {
    LogUtils::w(log_tag_, "CollectStatsNew() failed, PeerConnection is nullptr");
    return;
  }
  pc->getStats(std::move(callback));
}

}  // namespace velksdk
