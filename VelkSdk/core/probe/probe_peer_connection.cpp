/*
 * Negotiates one connection with a node, times how long ICE takes to connect, and turns rtc
 * reports into round trip, jitter and loss. The usual path is CreateOfferAndGetSdp, then
 * SetAnswerSdp with the node's reply; Start instead begins directly from a remote description.
 * Both entries require IDLE and lead to CONNECTING, after which ICE changes arrive through
 * InternalObserver and move the atomic state on. Separate mutexes guard the connection with its
 * observer, the latest sample, and the user callbacks.
 */
#include "core/probe/probe_peer_connection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "core/media/sdp_video_format.h"
#include "core/probe/null_video_decoder.h"
#include "core/probe/probe_log.h"
#include "core/probe/probe_peer_connection_factory.h"
#include "core/probe/probe_sdp.h"

namespace velksdk::probe {
namespace {

// The name tables here and in the next two functions are indexed by the enum's integer value, so
// their order must follow the rtc enums. The range test turns a value outside the table into
// "unknown" where indexing would read past its end.
const char* IceName(int state) {
  static const char* const kNames[] = {"new", "checking", "connected", "completed", "failed", "disconnected",
                                       "closed", "max"};
  return state >= 0 && state <= 7 ? kNames[state] : "unknown";
}

const char* SignalingName(int state) {
  static const char* const kNames[] = {"stable", "have-local-offer", "have-local-pranswer",
                                       "have-remote-offer", "have-remote-pranswer", "closed"};
  return state >= 0 && state <= 5 ? kNames[state] : "unknown";
}

const char* GatheringName(int state) {
  static const char* const kNames[] = {"new", "gathering", "complete"};
  return state >= 0 && state <= 2 ? kNames[state] : "unknown";
}

// Lives as long as the offer callback, so a late answer after the wait gave up writes here safely.
struct OfferWait {
  std::mutex mutex;
  std::condition_variable done_cv;
  // Written under the mutex together with success and sdp; it tells an offer that failed from one
  // that has not come yet.
  bool done = false;
  bool success = false;
  std::string sdp;
};

}  // namespace

// Stands between rtc and the owner so that the link can be cut while rtc still holds the observer.
// Only ICE connection changes are forwarded; the other events are just logged.
class ProbePeerConnection::InternalObserver : public rtc::PeerConnectionObserver {
 public:
  explicit InternalObserver(ProbePeerConnection* owner) : owner_(owner) {}

  // Once this returns, no further ICE change enters the owner. The mutex is not recursive and is
  // held during forwarding, so this must not be called from inside a forwarded change.
  void Invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = nullptr;
  }
  void onSignalingChange(rtc::SignalingState state) override {
    ProbeLog::d(std::string("OnSignalingChange: ") + SignalingName(static_cast<int>(state)));
  }
  void onIceConnectionChange(rtc::IceConnectionState state) override {
    ProbeLog::d(std::string("OnIceConnectionChange: ") + IceName(static_cast<int>(state)));
    // Held across the forwarding: Invalidate waits for it, so no change reaches a closed connection.
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) owner_->OnIceConnectionStateChanged(state);
  }
  void onIceGatheringChange(rtc::IceGatheringState state) override {
    ProbeLog::d(std::string("OnIceGatheringChange: ") + GatheringName(static_cast<int>(state)));
  }
  void onIceCandidate(const rtc::IceCandidate& candidate) override {
    // The candidate is logged, cut to 80 characters, and not sent on to the node from here.
    ProbeLog::d("OnIceCandidate: " + candidate.candidate.substr(0, 80));
  }

 private:
  std::mutex mutex_;
  ProbePeerConnection* owner_;
};

ProbePeerConnection::ProbePeerConnection(const std::string& domain, ProbePeerConnectionFactory* factory)
    : domain_(domain), factory_(factory) {
  ProbeLog::d("Created for domain: " + domain_);
}

ProbePeerConnection::~ProbePeerConnection() {
  // Covers an owner that never called Close; after an earlier Close this returns at once.
  Close();
  ProbeLog::d("Destroyed for domain: " + domain_);
}

int64_t ProbePeerConnection::NowMs() {
  // The steady clock keeps wall-clock adjustments out of the connect time. Its values are good for
  // differences, not as calendar times.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::shared_ptr<rtc::PeerConnection> ProbePeerConnection::Connection() const {
  // The caller gets its own reference, so a Close on another thread may empty the member while the
  // caller still works with a live object.
  std::lock_guard<std::mutex> lock(pc_mutex_);
  return peer_connection_;
}

void ProbePeerConnection::LogStates(const char* after, const std::shared_ptr<rtc::PeerConnection>& pc) const {
  ProbeLog::d(std::string("After ") + after + ": signaling_state=" +
              std::to_string(static_cast<int>(pc->signalingState())) +
              " ice_gathering_state=" + std::to_string(static_cast<int>(pc->iceGatheringState())) +
              " ice_connection_state=" + std::to_string(static_cast<int>(pc->iceConnectionState())));
}

// Disposes the connection and drops the observer; the state is the caller's.
void ProbePeerConnection::DropConnection() {
  // Both are moved out under the lock and torn down after it, so Connection() is not held up while
  // Invalidate waits for a running ICE change. A second call finds both null and does nothing.
  std::shared_ptr<rtc::PeerConnection> pc;
  std::unique_ptr<InternalObserver> observer;
  {
    std::lock_guard<std::mutex> lock(pc_mutex_);
    pc = std::move(peer_connection_);
    observer = std::move(observer_);
  }
  // Cut off before the close, so that state changes raised by closing do not reach the owner.
  if (observer) observer->Invalidate();
  if (pc) {
    if (factory_) factory_->DisposePeerConnection(pc);
    else pc->close();
  }
  // The observer goes only after close: none of its slots runs after that.
}

// Makes rtc's asynchronous offer a blocking call: it creates the connection, adds one receive-only
// video transceiver, waits for the offer, hands it back to rtc as the local description and
// returns its text. A call outside IDLE returns "" and changes nothing; each later early return
// leaves the state at FAILED.
std::string ProbePeerConnection::CreateOfferAndGetSdp() {
  ProbeLog::d("CreateOfferAndGetSdp() enter, domain=" + domain_ + " state=" + std::to_string(state_.load()));
  if (GetState() != IDLE) {
    ProbeLog::w("CreateOfferAndGetSdp called in non-IDLE state for " + domain_);
    return {};
  }
  if (!factory_ || !factory_->IsInitialized()) {
    ProbeLog::e("Factory not initialized for " + domain_);
    state_ = FAILED;
    return {};
  }
  // Created first because rtc takes its address when the connection is made. Moving the unique_ptr
  // into observer_ afterwards leaves that address unchanged.
  auto observer = std::make_unique<InternalObserver>(this);
  rtc::Configuration config;
  // With max-bundle all media share one transport, so there is a single ICE path to time.
  config.bundlePolicy = rtc::BundlePolicy::kMaxBundle;
  std::shared_ptr<rtc::PeerConnection> pc = factory_->CreatePeerConnection(config, observer.get());
  if (!pc) {
    ProbeLog::e("Failed to create PeerConnection for " + domain_);
    state_ = FAILED;
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(pc_mutex_);
    peer_connection_ = pc;
    observer_ = std::move(observer);
  }
  rtc::TransceiverInit init;
  init.direction = rtc::Direction::kRecvOnly;
  // The offered codecs come from the same decoder factory type that the peer connection factory
  // installs, so the offer matches the decoders in place.
  init.codecs = SdpVideoFormat::ToRtpCodecs(NullVideoDecoderFactory().GetSupportedFormats());
  pc->addTransceiver(rtc::MediaKind::kVideo, init);

  auto wait = std::make_shared<OfferWait>();
  pc->createOffer([wait](const rtc::RtcError& error, const rtc::SessionDescription& offer) {
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->success = error.ok();
    if (error.ok()) wait->sdp = offer.sdp;
    wait->done = true;
    wait->done_cv.notify_all();
  });
  ProbeLog::d("CreateOfferAndGetSdp: waiting for offer callback (max 5s) for " + domain_);
  const int64_t started = NowMs();
  bool success = false;
  std::string sdp;
  {
    std::unique_lock<std::mutex> lock(wait->mutex);
    // The predicate covers spurious wake-ups and also an offer delivered before the wait began:
    // done is then already true and no time is spent here.
    wait->done_cv.wait_for(lock, std::chrono::milliseconds(kOfferWaitMs), [&] { return wait->done; });
    // Copied under the lock because a late offer may still write to these fields. If 5000 ms pass
    // without one, done is false and the offer counts as failed.
    success = wait->done && wait->success;
    sdp = wait->sdp;
  }
  const int64_t elapsed = NowMs() - started;
  ProbeLog::d("CreateOfferAndGetSdp: Wait returned after " + std::to_string(elapsed) +
              "ms, offer_success=" + (success ? "true" : "false") + " sdp_length=" + std::to_string(sdp.size()) +
              " for " + domain_);
  std::string problem;
  // The offer has to parse as well before it is applied or returned. The inner test only picks the
  // message; both cases end in FAILED with the connection dropped.
  if (!success || sdp.empty() || !ParseSdpText(sdp, &problem)) {
    if (!success || sdp.empty())
      ProbeLog::e("Failed to create SDP offer for " + domain_ + " (waited " + std::to_string(elapsed) +
                  "ms, likely timeout)");
    else
      ProbeLog::e("Failed to parse local offer SDP for " + domain_);
    state_ = FAILED;
    DropConnection();
    return {};
  }
  const std::string domain = domain_;
  // Captures a copy of the domain and not this, as it may run after this object is gone. A failure
  // is logged and does not change state_.
  pc->setLocalDescription({rtc::SdpType::kOffer, sdp}, [domain](const rtc::RtcError& error) {
    if (error.ok()) ProbeLog::d("SetLocalDescription success for " + domain);
    else ProbeLog::e("SetLocalDescription failed for " + domain + ": " + error.message);
  });
  LogStates("SetLocalDescription", pc);
  // Taken after the offer wait, so those up to 5 seconds do not count as connect time. It is
  // written before state_ because the ICE handler reads it once it has seen CONNECTING.
  start_time_ms_ = NowMs();
  state_ = CONNECTING;
  ProbeLog::d("Offer SDP for " + domain_ + ":");
  LogSdpLines(sdp);
  ProbeLog::d("Created offer for " + domain_ + " sdp_length=" + std::to_string(sdp.size()));
  return sdp;
}

// True means that the answer parsed and was handed to rtc, not that rtc has applied it. The state
// stays CONNECTING until ICE reports a result. An answer that does not parse sets FAILED, and the
// connection itself stays until Close.
bool ProbePeerConnection::SetAnswerSdp(const std::string& answer) {
  if (GetState() != CONNECTING) {
    ProbeLog::w("SetAnswerSdp called in non-CONNECTING state for " + domain_);
    return false;
  }
  // Looked up again even though the state was just checked: a Close on another thread can take the
  // connection away in between.
  std::shared_ptr<rtc::PeerConnection> pc = Connection();
  if (!pc) {
    ProbeLog::e("SetAnswerSdp: peer_connection_ is null for " + domain_);
    state_ = FAILED;
    return false;
  }
  ProbeLog::d("SetAnswerSdp for " + domain_ + " sdp_length=" + std::to_string(answer.size()) +
              " has_candidate=" + (answer.find("a=candidate") != std::string::npos ? "YES" : "NO"));
  LogSdpLines(answer);
  std::string problem;
  if (!ParseSdpText(answer, &problem)) {
    ProbeLog::e("Failed to parse SDP answer: " + problem + " for " + domain_);
    state_ = FAILED;
    return false;
  }
  const std::string domain = domain_;
  pc->setRemoteDescription({rtc::SdpType::kAnswer, answer}, [domain](const rtc::RtcError& error) {
    if (error.ok()) ProbeLog::d("SetRemoteDescription success for " + domain);
    else ProbeLog::e("SetRemoteDescription failed for " + domain + ": " + error.message);
  });
  LogStates("SetRemoteDescription", pc);
  ProbeLog::i("Set answer SDP for " + domain_);
  return true;
}

// Shares the IDLE and factory checks with CreateOfferAndGetSdp but adds no transceiver and waits
// for nothing. True again means only that the text parsed and was passed to rtc.
bool ProbePeerConnection::Start(const std::string& sdp) {
  if (GetState() != IDLE) {
    ProbeLog::w("Start called in non-IDLE state for " + domain_);
    return false;
  }
  if (!factory_ || !factory_->IsInitialized()) {
    ProbeLog::e("Factory not initialized for " + domain_);
    state_ = FAILED;
    return false;
  }
  auto observer = std::make_unique<InternalObserver>(this);
  std::shared_ptr<rtc::PeerConnection> pc = factory_->CreatePeerConnection(rtc::Configuration{}, observer.get());
  if (!pc) {
    ProbeLog::e("Failed to create PeerConnection for " + domain_);
    state_ = FAILED;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(pc_mutex_);
    peer_connection_ = pc;
    observer_ = std::move(observer);
  }
  std::string problem;
  if (!ParseSdpText(sdp, &problem)) {
    ProbeLog::e("Failed to parse SDP answer: " + problem + " for " + domain_);
    state_ = FAILED;
    // The connection already exists when the text is parsed, so this failure has to take it down
    // again.
    DropConnection();
    return false;
  }
  // Time and state are both set before the description is applied, since applying it can start
  // ICE, and a connected change is accepted only from CONNECTING.
  start_time_ms_ = NowMs();
  state_ = CONNECTING;
  const std::string domain = domain_;
  pc->setRemoteDescription({rtc::SdpType::kAnswer, sdp}, [domain](const rtc::RtcError& error) {
    if (error.ok()) ProbeLog::d("SetRemoteDescription success for " + domain);
    else ProbeLog::e("SetRemoteDescription failed for " + domain + ": " + error.message);
  });
  ProbeLog::i("Started probe connection to " + domain_);
  return true;
}

// Install the callbacks before negotiation starts: one set after the change is not called for it.
// The mutex is held while they run, so a callback must not call either setter.
void ProbePeerConnection::SetOnConnected(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  on_connected_ = std::move(callback);
}

void ProbePeerConnection::SetOnFailed(std::function<void(const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  on_failed_ = std::move(callback);
}

// Runs under the observer's lock. Both transitions use compare-and-swap, so a change that arrives
// after Close finds CLOSED, alters nothing and calls nobody.
void ProbePeerConnection::OnIceConnectionStateChanged(rtc::IceConnectionState state) {
  const int number = static_cast<int>(state);
  ProbeLog::d("ICE state changed to " + std::to_string(number) + " for " + domain_);
  if (state == rtc::IceConnectionState::kConnected || state == rtc::IceConnectionState::kCompleted) {
    int32_t expected = CONNECTING;
    // Only the first connected or completed counts.
    if (!state_.compare_exchange_strong(expected, CONNECTED)) return;
    const int64_t now = NowMs();
    // With a start at 10000 and now at 10180 the connect time is 180 ms.
    connect_time_ms_ = now - start_time_ms_;
    ProbeLog::i("Connected to " + domain_ + " in " + std::to_string(connect_time_ms_.load()) + "ms");
    {
      std::lock_guard<std::mutex> lock(stats_mutex_);
      // Gives GetLatestStats the connect time even before the first report has been collected.
      latest_stats_.connect_time_ms = connect_time_ms_;
      latest_stats_.sample_time_ms = now;
    }
    std::lock_guard<std::mutex> lock(callback_mutex_);
    if (on_connected_) on_connected_();
  } else if (state == rtc::IceConnectionState::kFailed) {
    // Failure counts both while connecting and after connecting. The swap compares with the value
    // just read, so a Close in between wins and on_failed_ is not called.
    int32_t current = state_.load();
    if (current != CONNECTING && current != CONNECTED) return;
    if (!state_.compare_exchange_strong(current, FAILED)) return;
    ProbeLog::w("Connection failed for " + domain_);
    std::lock_guard<std::mutex> lock(callback_mutex_);
    if (on_failed_) on_failed_("ICE connection failed");
  } else if (state == rtc::IceConnectionState::kDisconnected) {
    // No state change: ICE can recover from disconnected by itself, so only kFailed ends the
    // probe.
    ProbeLog::d("ICE disconnected (transient) for " + domain_);
  }
}

void ProbePeerConnection::CollectStats(StatsHandler handler) {
  std::shared_ptr<rtc::PeerConnection> pc = Connection();
  if (pc && IsConnected()) {
    // Weak, so a pending report does not keep this object alive; it requires that a shared_ptr
    // owns the object. If the object is gone or closed by then, or the report is null, the handler
    // is not called at all.
    std::weak_ptr<ProbePeerConnection> weak = weak_from_this();
    pc->getStats([weak, handler](std::shared_ptr<const rtc::StatsReport> report) {
      auto self = weak.lock();
      // A report for a connection that is gone or closed touches nothing.
      if (!self || !report || self->GetState() == CLOSED) return;
      uint32_t received = 0;
      int32_t lost = 0;
      const ProbeStats stats = SampleFromReport(*report, self->GetConnectTimeMs(), NowMs(), &received, &lost);
      ProbeLog::d("Stats for " + self->domain_ + ": rtt=" + std::to_string(stats.rtt_ms) +
                  "ms, jitter=" + std::to_string(stats.jitter_ms) + "ms, packets_received=" +
                  std::to_string(received) + ", packets_lost=" + std::to_string(lost) +
                  ", loss_rate=" + std::to_string(stats.loss_rate));
      // Stored before the handler runs, so GetLatestStats called from it already returns this
      // sample.
      self->StoreStats(stats);
      if (handler) handler(stats);
    });
    return;
  }
  if (handler) handler(ProbeStats{});
}

ProbeStats ProbePeerConnection::SampleFromReport(const rtc::StatsReport& report, int64_t connectTimeMs,
                                                 int64_t nowMs, uint32_t* receivedOut, int32_t* lostOut) {
  ProbeStats stats;
  stats.connect_time_ms = connectTimeMs;
  stats.sample_time_ms = nowMs;
  // The report is in ascending id order; only the first candidate pair counts.
  for (const auto& entry : report.all()) {
    if (entry.second.type != "candidate-pair") continue;
    // WebRTC gives this in seconds: 0.045 becomes 45 ms. A pair without the value counts as 0, and
    // the search still ends with it.
    stats.rtt_ms = entry.second.number("currentRoundTripTime").value_or(0) * 1000;
    break;
  }
  uint32_t received = 0;
  int32_t lost = 0;
  for (const rtc::Stats* inbound : report.ofType("inbound-rtp")) {
    // Seconds again, and the worst stream wins: 0.004 and 0.012 give 12 ms. A stream without the
    // number is passed over.
    if (auto jitter = inbound->number("jitter")) stats.jitter_ms = std::max(stats.jitter_ms, *jitter * 1000);
    if (auto r = inbound->number("packetsReceived")) received += static_cast<uint32_t>(*r);
    if (auto l = inbound->number("packetsLost")) lost += static_cast<int32_t>(*l);
  }
  // Used only to rule out a zero divisor. The wrapping sum is also 0 for 3 received and -3 lost,
  // where the signed divisor below would be 0 too.
  const uint32_t total = received + static_cast<uint32_t>(lost);
  if (total != 0) {
    // 95 received and 5 lost give 5 / 100 = 0.05. RTP's lost count goes negative when duplicates
    // arrive, so 102 received and -2 lost give -0.02, which is raised to 0.
    stats.loss_rate = static_cast<double>(lost) / (static_cast<double>(received) + static_cast<double>(lost));
    if (stats.loss_rate < 0) stats.loss_rate = 0;
  }
  if (receivedOut) *receivedOut = received;
  if (lostOut) *lostOut = lost;
  return stats;
}

void ProbePeerConnection::StoreStats(const ProbeStats& stats) {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  latest_stats_ = stats;
}

ProbeStats ProbePeerConnection::GetLatestStats() const {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  return latest_stats_;
}

void ProbePeerConnection::Close() {
  // The exchange lets one caller do the teardown, and repeated calls return here. CLOSED is stored
  // first, so pending reports and ICE changes are already turned away while DropConnection runs.
  if (state_.exchange(CLOSED) == CLOSED) return;
  ProbeLog::d("Closing probe connection to " + domain_);
  DropConnection();
}

}  // namespace velksdk::probe
