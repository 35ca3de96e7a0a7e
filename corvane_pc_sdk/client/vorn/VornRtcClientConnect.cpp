// The leg's connection of one generation: transceivers, channels, the complete
// offer, the session create and the answer.
#include <cstdlib>
#include <cstring>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornLegShared.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornRtcClient.h"
#include "client/vorn/WeakEvidenceObserver.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/media/WebrtcEngine.h"
#include "vorn/VornSessionBatcher.h"

namespace corvane {
namespace {

// Shared by the legs of the process: startOffer raises it, onLocalOffer lowers it, and the value
// goes only into log lines.
std::atomic<int> g_offersInFlight{0};

// Returns null on failure after logging it; createPeerConnection goes on without that transceiver,
// so its callers test the pointer before use.
std::shared_ptr<rtc::RtpTransceiver> addTransceiver(rtc::PeerConnection& peer, rtc::MediaKind kind,
                                                    rtc::Direction direction) {
  rtc::TransceiverInit init;
  init.direction = direction;
  rtc::RtcError failure;
  auto transceiver = peer.addTransceiver(kind, init, &failure);
  if (!transceiver) error("VornRtcClient AddTransceiver failed: {}", failure.message);
  return transceiver;
}

// False means either no transceiver or a refused codec list. The receive sides ignore the result
// and keep the default codecs; only the camera reacts, through applySendFallback.
bool applyH264(const std::shared_ptr<rtc::RtpTransceiver>& transceiver, const std::string& pad) {
  if (!transceiver) return false;
  const rtc::RtcError result = transceiver->setCodecPreferences(vornoffer::h264Preferences());
  if (!result.ok())
    warn("VornRtcClient SetCodecPreferences(H264) failed pad={} dir={}: {}", pad,
         static_cast<int>(transceiver->direction()), result.message);
  return result.ok();
}

// Each H.264 entry alone, then the accepted ones together without RTX.
void applySendFallback(const std::shared_ptr<rtc::RtpTransceiver>& transceiver, const std::string& pad) {
  std::vector<rtc::RtpCodec> accepted;
  std::string pinned;
  for (const auto& codec : vornoffer::h264Preferences(false)) {
    if (!transceiver->setCodecPreferences({codec}).ok()) continue;
    accepted.push_back(codec);
    pinned += (pinned.empty() ? "" : ",") + codec.parameters.at("profile-level-id");
  }
  // With nothing accepted there is no list to set: an empty one would bring back the default
  // codecs, so an error is made here and logged instead.
  const rtc::RtcError result = accepted.empty()
                                   ? rtc::RtcError::make(rtc::RtcError::Type::kUnsupported, "no H264 profile")
                                   : transceiver->setCodecPreferences(accepted);
  if (result.ok())
    info("VornRtcClient SetCodecPreferences(H264) send fallback pad={} pinned={}", pad, pinned);
  else
    error("VornRtcClient SetCodecPreferences(H264) send fallback failed pad={}: {}", pad, result.message);
}

}  // namespace

// The track list follows the leg's state at the time of the call, so a retry after publishOffered_
// is cleared asks for receive tracks only.
std::string VornRtcClient::buildManifest() const {
  vornoffer::ManifestInputs in;
  in.dataOnly = dataOnly_;
  in.videoOn = videoDemand_;
  in.publishOffered = publishOffered_;
  in.tier = tierSnap();
  return vornoffer::buildManifest(in);
}

// Builds the bare connection with this leg as its observer. Null means the leg is inactive or the
// engine failed; only the second is reported.
std::shared_ptr<rtc::PeerConnection> VornRtcClient::createPeerConnectionTransport() {
  if (inactive()) return nullptr;
  rtc::Configuration config;
  // Bundling everything on one transport, with RTCP on the same port, leaves a single set of
  // candidates to gather before the offer is complete.
  config.bundlePolicy = rtc::BundlePolicy::kMaxBundle;
  config.rtcpMuxPolicy = rtc::RtcpMuxPolicy::kRequire;
  config.tcpCandidates = false;
  // Silent past the far side's longest RTCP gap (7.5 s), so an edge that
  // pauses a track is not taken for gone; failed after 15 s. A data-only
  // leg receives no media, so silence is normal there; its channel
  // liveness watches it instead.
  if (!dataOnly_) {
    config.iceConnectionReceivingTimeoutMs = 8000;
    config.iceInactiveTimeoutMs = 15000;
  }
  // The environment can override the leg's own choice: "off" never takes the shard, "all" takes it
  // unless publishing is offered, and another value changes nothing. A publishing leg with
  // useShardFactory_ set and "all" therefore ends up on the ordinary factory.
  bool useShard = useShardFactory_;
  if (const char* mode = std::getenv("VORN_SHARD_MODE")) {
    if (std::strcmp(mode, "off") == 0) useShard = false;
    if (std::strcmp(mode, "all") == 0) useShard = !publishOffered_;
  }
  info("VORN factory pick pad={} shard={} useShard={}", pad(), shard_, useShard);
  rtc::RtcError error;
  auto* engine = WebrtcEngine::getInstance();
  auto peer = useShard ? engine->createVornPeerConnection(config, this, shard_, &error)
                       : engine->createPeerConnection(config, this, true, &error);
  if (!peer) reportError(-1, "vorn create pc failed");
  return peer;
}

// Replaces the leg's connection by a new generation. State of the old one is cleared first, then
// the transceivers and channels are made on a local peer, and only at the end are the members
// swapped under the mutex, so other threads do not see a half-built set. startOffer has to follow
// to get it connected.
void VornRtcClient::createPeerConnection() {
  if (inactive()) return;
  // Raised before anything else, so work still queued for the old connection fails its generation
  // check from here on.
  ++pcGeneration_;
  // A query of the connection being replaced may never answer: nothing waits for it.
  weakStatsPending_ = false;
  pendingCloseReport_.reset();
  edgeRtt_.setAnswer(pcGeneration_, "");
  {
    // The roster and readiness came over the old connection's channel. Emptying them makes
    // supportsScopedGroupInput() answer false until the edge reports again.
    std::lock_guard<std::mutex> lock(stateMutex_);
    groupRoster_ = GroupRoster{};
    groupReadiness_ = GroupReadiness{};
    iceDiagnostics_.reset();
  }
  // The three admission values belong to one session create; left over, they would lengthen the
  // new connection's time budget by an old wait.
  admissionWaitStartMs_ = 0;
  notBeforeWallMs_ = 0;
  extraBudgetMs_ = 0;
  auto peer = createPeerConnectionTransport();
  if (!peer) return;

  using rtc::Direction;
  using rtc::MediaKind;
  // Media sections of the offer follow the order in which transceivers are added: audio, big,
  // small, camera, microphone, weak. A data-only leg adds the big video alone, plus camera and
  // microphone if publishing is offered.
  std::shared_ptr<rtc::RtpTransceiver> audio, big, small, weak, camera, microphone;
  if (!dataOnly_) audio = addTransceiver(*peer, MediaKind::kAudio, Direction::kRecvOnly);
  big = addTransceiver(*peer, MediaKind::kVideo, Direction::kRecvOnly);
  if (!dataOnly_) small = addTransceiver(*peer, MediaKind::kVideo, Direction::kRecvOnly);
  applyH264(big, pad());
  if (small) applyH264(small, pad());
  if (publishOffered_) {
    camera = addTransceiver(*peer, MediaKind::kVideo, Direction::kSendOnly);
    // The fallback runs only for the camera, because a sender without an agreed H.264 profile
    // could not be pinned to that codec; for a receiver the warning is enough.
    if (camera && !applyH264(camera, pad())) applySendFallback(camera, pad());
    microphone = addTransceiver(*peer, MediaKind::kAudio, Direction::kSendOnly);
    // Capture switches them on.
    if (camera) camera->setSenderActive(false);
    if (microphone) microphone->setSenderActive(false);
  }
  if (!dataOnly_) {
    weak = addTransceiver(*peer, MediaKind::kVideo, Direction::kRecvOnly);
    if (weak) applyH264(weak, pad());
  }

  rtc::RtcError failure;
  // Must exist before the offer is created: the data section enters the SDP only if a channel was
  // asked for by then, and a later one would need a second negotiation.
  auto control = peer->createDataChannel("vorn-message", rtc::DataChannelInit{}, &failure);
  if (control)
    control->registerObserver(this);
  else
    error("VornRtcClient CreateDataChannel failed: {}", failure.message);
  if (weak && weakAutomatic_) {
    rtc::DataChannelInit init;
    // Unordered with a 3 s lifetime: a lost message is given up after 3000 ms and does not hold
    // back the newer ones behind it.
    init.ordered = false;
    init.maxPacketLifeTimeMs = 3000;
    auto evidence = peer->createDataChannel("vorn-weak-evidence", init, &failure);
    if (evidence) {
      // The channel gets only a raw pointer to the observer. weakEvidenceObserver_ holds the
      // owning reference, so it has to be kept for as long as the channel may call back.
      auto observer = std::make_shared<WeakEvidenceObserver>(weak_from_this(), evidence);
      evidence->registerObserver(observer.get());
      // Declared outside the lock so that the old channel and observer are released after the
      // mutex is free; their teardown may wait for other threads.
      std::shared_ptr<rtc::DataChannel> previous;
      std::shared_ptr<WeakEvidenceObserver> previousObserver;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        previous = std::exchange(weakEvidenceChannel_, evidence);
        previousObserver = std::exchange(weakEvidenceObserver_, observer);
        weakEvidencePeerConnection_ = peer.get();
      }
    }
  }
  // As with the evidence channel, the old peer and control channel die at the end of the method,
  // not under the mutex. Locals go in reverse order, so the channel reference is dropped before
  // the peer's.
  std::shared_ptr<rtc::PeerConnection> previousPeer;
  std::shared_ptr<rtc::DataChannel> previousChannel;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    audioTransceiver_ = audio;
    bigVideoTransceiver_ = big;
    smallVideoTransceiver_ = small;
    weakVideoTransceiver_ = weak;
    cameraTransceiver_ = camera;
    microphoneTransceiver_ = microphone;
    previousChannel = std::exchange(controlChannel_, control);
    previousPeer = std::exchange(peerConnection_, peer);
    // A data-only leg has no diagnostics object. The later steps test for null, and
    // onIceConnectionChange does nothing at all for such a leg.
    iceDiagnostics_ = dataOnly_ ? nullptr : std::make_shared<VornIceDiagnostics>(roundStartSteadyMs_.load());
  }
  closingPeerConnection_ = nullptr;
}

// First step of the asynchronous chain: the offer goes to onLocalOffer, setting it starts
// gathering, and onGatheringComplete sends it once gathering has ended.
void VornRtcClient::startOffer() {
  auto peer = currentPeerConnection();
  if (inactive() || !peer) return;
  offerStartWallMs_ = vornWallMs();
  // Counted before the call, since the callback that lowers the count may run on another thread
  // before createOffer returns.
  ++g_offersInFlight;
  const uint64_t generation = pcGeneration_;
  // A weak reference, so a pending offer does not keep a released leg alive.
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  peer->createOffer([weak, generation](const rtc::RtcError& failure, const rtc::SessionDescription& offer) {
    if (!failure.ok()) error("VornCreateSdpObserver::OnFailure {}", failure.message);
    if (auto leg = weak.lock()) leg->onLocalOffer(generation, failure, offer);
  });
}

void VornRtcClient::onLocalOffer(uint64_t generation, const rtc::RtcError& failure,
                                 const rtc::SessionDescription& offer) {
  auto peer = currentPeerConnection();
  if (!peer) return;
  // The exchange succeeds only while the stamp is still zero, so it keeps the time of the first
  // offer and later reconnects leave it alone.
  int64_t expected = 0;
  firstOfferReadyWallMs_.compare_exchange_strong(expected, vornWallMs());
  const int inflight = --g_offersInFlight;
  const int64_t elapsed = vornWallMs() - offerStartWallMs_;
  if (!failure.ok()) {
    info("VORN offer FAILED pad={} dispatch->fail={}ms inflight={}", pad(), elapsed, inflight);
    error("VornRtcClient::OnLocalOfferFailure {}", failure.message);
    reportError(-1, "vorn create offer failed");
    return;
  }
  info("VORN offer ready pad={} dispatch->ready={}ms inflight={}", pad(), elapsed, inflight);
  (void)generation;
  // Setting the local description is what starts candidate gathering; nothing is sent from here.
  // The next step comes through onIceGatheringChange.
  peer->setLocalDescription(offer, [](const rtc::RtcError& result) {
    if (!result.ok()) error("VornRtcClient SetLocalDescription failed: {}", result.message);
  });
}

void VornRtcClient::onIceGatheringChange(rtc::IceGatheringState state) {
  static const char* const kNames[] = {"kIceGatheringNew", "kIceGatheringGathering", "kIceGatheringComplete"};
  debug("VornRtcClient::OnIceGatheringChange {}", kNames[static_cast<int>(state) % 3]);
  // Candidates are not sent one by one: the session request carries them all inside the offer, so
  // the intermediate states need no action.
  if (state != rtc::IceGatheringState::kComplete) return;
  // The offer text is read on the task thread: reading it blocks on this thread's work.
  const uint64_t generation = pcGeneration_;
  post([generation](VornRtcClient& self) { self.onGatheringComplete(generation); });
}

// Runs on the task thread. Turns the gathered local description into the session request and hands
// it to the batcher or to sessionCreateSingle. A replaced connection or an inactive leg ends it
// silently.
void VornRtcClient::onGatheringComplete(uint64_t generation) {
  if (generation != pcGeneration_ || inactive()) return;
  auto peer = currentPeerConnection();
  if (!peer) return;
  auto local = peer->localDescription();
  if (!local) return;
  // The text is read back from the peer and not taken from onLocalOffer, because only the local
  // description contains the candidates gathered since.
  std::string offer = vornoffer::dedupeRtx(local->sdp);
  if (offer != local->sdp) debug("VORN OFFER deduped (rtx duplicate removed)");
  {
    std::map<std::string, uint32_t> sendSsrcs;
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Keyed by media section id. A leg that does not publish has null entries here, and a
    // transceiver without an id has no section to describe, so both are passed over; with none
    // left the offer stays as it was.
    for (const auto& transceiver : {cameraTransceiver_, microphoneTransceiver_})
      if (transceiver && transceiver->mid()) sendSsrcs[*transceiver->mid()] = transceiver->sendSsrc();
    if (!sendSsrcs.empty()) offer = vornoffer::announceSendSsrcs(offer, sendSsrcs);
  }
  debug("VORN offer sdp head: {}", offer.substr(0, 400));

  VornSignaling::SessionRequest request;
  request.baseUrl = accessInfo_.base_url;
  request.room = accessInfo_.room_id;
  request.uid = uid_;
  request.token = accessInfo_.token;
  request.tracks = buildManifest();
  request.client = vornoffer::clientId(ConfigUtil::instance()->vornClientChannel());
  // Round 0 is the first attempt; later rounds are marked as reconnects.
  request.reconnect = round_ > 0;
  request.offer = offer;
  request.smallTier = tierSnap() == "small";
  // The pointer is copied under the mutex and used after it is released, so noteOffer does not run
  // with the lock held.
  if (auto diagnostics = [this] {
        std::lock_guard<std::mutex> lock(stateMutex_);
        return iceDiagnostics_;
      }())
    diagnostics->noteOffer(offer);
  // Made once per connection and reused until createPeerConnection resets it, so repeated creates
  // of one generation share the same report.
  if (!pendingCloseReport_) pendingCloseReport_ = std::make_shared<VornSignaling::PendingCloseReport>();
  request.closeReport = pendingCloseReport_;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    request.viewingSessionId = viewingSessionId_;
    request.failedVia = failedVia_.header(vornWallMs());
  }
  if (!request.failedVia.empty()) info("VORN session create pad={} X-RTC-Failed-Via: {}", pad(), request.failedVia);
  const int64_t now = vornWallMs();
  // A failed exchange writes the stored value into unset, so it must be set back to 0 before the
  // second stamp. Without that, a set first stamp would make the second exchange expect that time
  // and miss a round stamp of zero.
  int64_t unset = 0;
  firstOfferSentWallMs_.compare_exchange_strong(unset, now);
  unset = 0;
  roundOfferSentWallMs_.compare_exchange_strong(unset, now);
  info("VORN offer sdp pad={} len={} fnv={:016x} shard={} client={}", pad(), offer.size(), vornoffer::fnv64(offer),
       shard_, request.client);
  // Only a preview leg with no failed path to report may be batched. If the batcher does not take
  // the request, control falls through to the single create below.
  if (preview_ && request.failedVia.empty()) {
    if (VornSessionBatcher::instance()->submit(weak_from_this(), generation, request, taskThread(), curlLifecycle_)) {
      debug("VORN session create queued to batch pad={}", pad());
      return;
    }
  }
  sessionCreateSingle(request, generation);
}

// May be called from any thread: off the task thread it posts a copy of the request to itself, and
// the checks then run there, against the state of that later moment.
void VornRtcClient::sessionCreateSingle(const VornSignaling::SessionRequest& request, uint64_t generation) {
  if (!taskThread()->isCurrent()) {
    post([request, generation](VornRtcClient& self) { self.sessionCreateSingle(request, generation); });
    return;
  }
  if (generation != pcGeneration_ || inactive() || destroying_) return;
  if (!pendingCloseReport_) pendingCloseReport_ = std::make_shared<VornSignaling::PendingCloseReport>();
  const int64_t t0 = vornWallMs();
  auto self = shared_from_this();
  std::weak_ptr<VornRtcClient> weak = self;
  VornSignaling::sessionCreate(
      request, taskThread(), curlLifecycle_,
      [self, request, generation, t0](const VornSignaling::SessionResult& result) {
        const int64_t now = vornWallMs();
        int64_t waited = 0;
        // Time spent waiting for admission is not the network's fault: it is added to the connect
        // budget and, after a successful create, the connect timeout is set anew at 3000 ms.
        if (generation == self->pcGeneration_ && self->admissionWaitStartMs_) {
          waited = now - self->admissionWaitStartMs_;
          if (waited) {
            self->extraBudgetMs_ += waited;
            self->admissionWaitStartMs_ = 0;
            self->notBeforeWallMs_ = 0;
            if (result.ok) self->scheduleConnectTimeout(3000);
          }
        }
        // Half of the round trip without the admission wait. Sent at 1000, waiting from 1200,
        // answered at 2000: waited is 800 and the value is (2000 - 800 - 1000) / 2 = 100 ms. The
        // clamp covers a wall clock that was set back.
        if (result.ok && generation == self->pcGeneration_) {
          self->signalRttMs_ = std::max<int64_t>(0, now - waited - t0) / 2;
          g_recentSignalRttMs = self->signalRttMs_.load();
        }
        self->onSessionAnswer(result, request, generation);
      },
      [weak, generation] {
        auto leg = weak.lock();
        return leg && generation == leg->pcGeneration_ && !leg->inactive() && !leg->destroying_;
      },
      [weak, generation](int64_t delayMs) {
        auto leg = weak.lock();
        if (!leg || generation != leg->pcGeneration_) return;
        const int64_t now = vornWallMs();
        int64_t unset = 0;
        leg->admissionWaitStartMs_.compare_exchange_strong(unset, now);
        leg->notBeforeWallMs_ = now + delayMs;
      });
}

// Sorts the outcome of a create into four ways on: apply the answer, reconnect, retry without
// publishing, or terminate.
void VornRtcClient::onSessionAnswer(const VornSignaling::SessionResult& result,
                                    const VornSignaling::SessionRequest& request, uint64_t generation) {
  // The far side may already have made a session for an attempt nobody waits for, so it is handed
  // to discardSession and not just forgotten.
  if (generation != pcGeneration_ || inactive() || destroying_) {
    VornSignaling::discardSession(request, result);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    signalingDiagnostics_ = Json::Value(Json::objectValue);
    VornSignaling::writeConnectDiagnostics(signalingDiagnostics_, result.eoLogUuid, result.timings);
  }
  size_t lines = 0;
  for (char c : result.answer) lines += c == '\n';
  info("VORN answer sdp pad={} len={} fnv={:016x} ok={} http={} hasCand={} lines={}", pad(), result.answer.size(),
       vornoffer::fnv64(result.answer), result.ok, result.status,
       result.answer.find("a=candidate") != std::string::npos, lines);
  if (result.ok) {
    debug("VORN SESSION ANSWER (http={}) session_id={} tracks={}", result.status, result.sessionId, result.tracks);
    // An empty location or id keeps the earlier value, while the track list is always replaced.
    if (!result.location.empty()) sessionLocation_ = result.location;
    if (!result.sessionId.empty()) sessionId_ = result.sessionId;
    answerTracks_ = result.tracks;
    // Stamped once, when the current tier was both asked for and granted. The added commas make
    // the search match whole entries: with tier "big", ",big," is found in ",audio,big," but not
    // in ",audio,bigger,".
    if (!dataOnly_ && videoDemand_ && tierGrantedSteadyMs_ == 0) {
      const std::string tier = tierSnap();
      if (("," + request.tracks + ",").find("," + tier + ":recv,") != std::string::npos &&
          ("," + result.tracks + ",").find("," + tier + ",") != std::string::npos)
        tierGrantedSteadyMs_ = vornSteadyMs();
    }
    if (!dataOnly_) edgeRtt_.setAnswer(generation, result.answer);
    std::shared_ptr<VornIceDiagnostics> diagnostics;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      answerCandidateAddrs_ = vornlink::candidateAddrs(result.answer);
      diagnostics = iceDiagnostics_;
    }
    if (diagnostics) diagnostics->noteAnswer(result.answer);
    // True means only that applying has started. A later failure arrives in
    // onRemoteDescriptionSet; the lines below deal with an answer that could not even be tried.
    if (setAnswerSdp(result.answer)) return;
    observeIce("transport_failure", "set_remote_description_failed", 0, true);
    scheduleReconnect(-1);
    return;
  }
  const int status = result.status;
  // Outcomes that may pass by themselves: 0, 408, 429 and 500 to 599. The user's side hears of
  // them only if the channel has not opened yet; the reconnect is scheduled either way.
  if (status == 0 || status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    if (!channelOpenWallMs_) reportError(status, "vorn session create failed");
    scheduleReconnect(-1);
    return;
  }
  // A refusal that is not a ban may be due to publishing alone, so the leg tries again
  // receive-only. publishOffered_ is then false, so another 403 goes on to terminate and the retry
  // cannot loop.
  if (status == 403) {
    const bool banned = result.error.find("banned") != std::string::npos;
    if (!banned && publishOffered_) {
      warn("VornRtcClient: token lacks publish scope, retrying recv-only");
      publishOffered_ = false;
      // The old connection is closed first; createPeerConnection then raises the generation, and
      // the new offer builds its manifest without the publish tracks.
      closeCurrentConnection();
      createPeerConnection();
      startOffer();
      return;
    }
    reportError(403, "vorn session create failed");
    // Set before terminate, so the mark is already there when the shutdown runs.
    if (banned) banned_ = true;
    terminate(403, banned ? "banned" : "forbidden");
    return;
  }
  // Other statuses, such as 404, are always reported, even with an open channel, and still lead to
  // a reconnect.
  reportError(status, "vorn session create failed");
  scheduleReconnect(-1);
}

// False means the answer was not handed to the peer, and the caller reconnects. True says nothing
// yet about whether the peer accepts it.
bool VornRtcClient::setAnswerSdp(const std::string& answer) {
  auto peer = currentPeerConnection();
  if (!peer) return false;
  const rtc::SignalingState state = peer->signalingState();
  // An answer fits only an outstanding local offer; in the stable state it would be a duplicate or
  // late one, which the peer would reject.
  if (state != rtc::SignalingState::kHaveLocalOffer) {
    warn("VornRtcClient: answer arrived in signaling_state={}, dropped (expect have-local-offer)",
         state == rtc::SignalingState::kStable ? "stable" : "other");
    return false;
  }
  debug("VornRtcClient answer head: {}", answer.substr(0, 400));
  // A cheap shape test: the text must start with "v=" and have at least one media line. An HTML
  // error page, for example, stops here.
  if (answer.rfind("v=", 0) != 0 || answer.find("\nm=") == std::string::npos) {
    error("VornRtcClient::setAnswerSdp parse fail: {}", "not a session description");
    return false;
  }
  answerWallMs_ = vornWallMs();
  std::shared_ptr<VornIceDiagnostics> diagnostics;
  {
    // The callback captures this object, so the result is noted with the connection it belongs to
    // even if the member has been replaced meanwhile.
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnostics = iceDiagnostics_;
  }
  const uint64_t generation = pcGeneration_;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  peer->setRemoteDescription(rtc::SessionDescription{rtc::SdpType::kAnswer, answer},
                             [weak, generation, diagnostics](const rtc::RtcError& result) {
                               if (diagnostics) {
                                 if (result.ok())
                                   diagnostics->noteAnswerApplied(vornSteadyMs());
                               }
                               if (auto leg = weak.lock()) leg->onRemoteDescriptionSet(generation, result, diagnostics);
                             });
  return true;
}

void VornRtcClient::onRemoteDescriptionSet(uint64_t generation, const rtc::RtcError& result,
                                           std::shared_ptr<VornIceDiagnostics> diagnostics) {
  (void)generation;
  // Diagnostics are null on a data-only leg, so there the failure is only logged.
  if (!result.ok()) {
    if (diagnostics) observeIce("transport_failure", "set_remote_description_failed", 0, true);
    error("VornRtcClient SetRemoteDescription fail: {}", result.message);
    return;
  }
  attachVideoSink();
}

// Both a new track and an applied answer lead to attachVideoSink, so it has to cope with being
// called more than once.
void VornRtcClient::onTrack(std::shared_ptr<rtc::RtpTransceiver>) { attachVideoSink(); }

void VornRtcClient::onIceConnectionChange(rtc::IceConnectionState state) {
  const int value = static_cast<int>(state);
  if (value < 1 || value > 4) return;
  std::shared_ptr<VornIceDiagnostics> diagnostics;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnostics = iceDiagnostics_;
    peer = peerConnection_;
  }
  // The peer is asked again because the event may be overtaken: if the connection was replaced or
  // has moved on to another state, the old event must not be recorded.
  if (!diagnostics || !peer || peer->iceConnectionState() != state) return;
  diagnostics->noteIceState(state, vornSteadyMs());
  if (state == rtc::IceConnectionState::kFailed) observeIce("transport_failure", "ice_failed", 0, true);
}

}  // namespace corvane
