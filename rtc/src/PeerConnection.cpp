/*
 * Runs one webrtcbin in a pipeline of its own and gives it the calls and events of a peer
 * connection. Asynchronous calls are posted to the signalling thread, several others block on it,
 * and promise replies are brought back to it. build comes first, since it makes the pipeline and
 * the webrtcbin the rest works on. Once a description is set, the states are read again and the
 * transceivers learned, and a remote one also releases the candidates that arrived before it.
 * close sets closed_, which later tasks check, stops the pipeline and then reports the closed
 * states.
 */
#include "rtc/PeerConnection.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <chrono>

#include "DataChannelWire.h"
#include "ElementFactory.h"
#include "GstDescriptions.h"
#include "GstStates.h"
#include "HeaderExtensions.h"
#include "IceSetup.h"
#include "Logger.h"
#include "MediaSender.h"
#include "PathWatchdog.h"
#include "PeerConnectionSignals.h"
#include "PairRoundTrip.h"
#include "PipelineShutdown.h"
#include "PostLink.h"
#include "RemoteCodecs.h"
#include "RtcpFeedbackCounts.h"
#include "Retransmission.h"
#include "SctpAssociationIds.h"
#include "SctpInput.h"
#include "SdpText.h"
#include "SdpValidation.h"
#include "StatsCollector.h"
#include "Timeline.h"
#include "TransceiverList.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc {

using Link = PostLink<PeerConnection>;

namespace {

// The payload type a source is sent with: what negotiation gave its codec
// on this m-line, else the preferred one.
int payloadTypeOf(const RtpTransceiver& transceiver, GstElement* webrtc) {
  // Before the m-line has a mid or a current local description the result stays -1 and the
  // preferred type is used. 0 is a valid payload type, hence the test for >= 0.
  auto mid = transceiver.mid();
  auto local = mid ? GstDescriptions::read(webrtc, "current-local-description") : std::nullopt;
  int negotiated = local ? SdpText::payloadTypeFor(local->sdp, *mid, transceiver.sendCodec()) : -1;
  return negotiated >= 0 ? negotiated : transceiver.sendPayloadType();
}

// How long a close waits for the closings of its channels to finish.
constexpr std::chrono::milliseconds kClosingBound{100};

// The local description a remote one follows: the current one, else the pending one.
std::string latestLocal(GstElement* webrtc) {
  // An empty string means there is no local description yet, as when the first description is a
  // remote offer.
  auto local = GstDescriptions::read(webrtc, "current-local-description");
  if (!local) local = GstDescriptions::read(webrtc, "pending-local-description");
  return local ? local->sdp : std::string();
}

// What a call reports when the signalling thread did not run it.
RtcError notRun() { return RtcError::make(RtcError::Type::kInvalidState, "signalling thread stopped"); }

// The outer optional is empty when the signalling thread did not run the call. A null pointer
// inside it means the call ran and has already written its own error, so that error is left alone.
template <class T>
std::shared_ptr<T> madeOrNotRun(std::optional<std::shared_ptr<T>> made, RtcError* error) {
  if (made) return *made;
  if (error) *error = notRun();
  return nullptr;
}

constexpr guint kReplayWindowPackets = 1024;

// Elements webrtcbin makes, set up before they start.
void onElementAdded(GstBin*, GstBin* parent, GstElement* element, gpointer) {
  // webrtcbin puts a clock sync in front of each sender's FEC encoder; in a
  // live pipeline it holds every packet until its capture time plus the
  // pipeline's latency (up to a frame and more). Packets leave as they are made.
  if (madeBy(element, "clocksync")) g_object_set(element, "sync", FALSE, nullptr);
  // Without rtx a NACKed packet goes again with its own sequence number,
  // which libsrtp refuses by default; it is the same packet, byte for byte.
  if (madeBy(element, "srtpenc")) g_object_set(element, "allow-repeat-tx", TRUE, nullptr);
  // And it comes a round trip or more after the loss: libsrtp's default
  // window of 128 packets is 0.2 s of a sender that pads its probes on the
  // media stream, shorter than a jitter buffer waits for it. 1024 packets,
  // as Google's stack keeps; a packet seen once is still refused again.
  if (madeBy(element, "srtpdec")) g_object_set(element, "replay-window-size", kReplayWindowPackets, nullptr);
  SctpAssociationIds::assign(element, GST_ELEMENT(parent));
  SctpInput::guard(element);
}

// The stream position handed to a new sender, so that a replaced source carries on the
// transceiver's RTP stream instead of starting another.
SendContinuity continuityOf(const RtpTransceiver& transceiver) {
  return {transceiver.sendSsrc(), transceiver.sendTimestampOffset(), transceiver.nextSendSeqnum()};
}

// Without preferences an m-line offers what the layer decodes; a sender
// offers only what it will send.
std::vector<RtpCodec> defaultCodecs(MediaKind kind, bool sends) {
  // Audio gets the same single codec either way. For video a transceiver that may send offers VP8
  // alone, and a receiving one VP8 and then H264.
  if (kind == MediaKind::kAudio) return {RtpCodec{MediaKind::kAudio, "OPUS", 48000, 111, 2, {}}};
  std::vector<RtpCodec> codecs{RtpCodec{MediaKind::kVideo, "VP8", 90000, 96, 0, {}}};
  if (!sends)
    codecs.push_back(RtpCodec{MediaKind::kVideo, "H264", 90000, 102, 0,
                              {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}});
  return codecs;
}

}  // namespace

PeerConnection::PeerConnection(std::shared_ptr<TaskThread> signaling, std::shared_ptr<Logger> logger,
                               std::shared_ptr<DecodeQueues> decodeQueues, PeerConnectionObserver* observer)
    : signaling_(std::move(signaling)),
      logger_(std::move(logger)),
      decodeQueues_(std::move(decodeQueues)),
      transceivers_(std::make_shared<TransceiverList>()),
      observer_(observer),
      feedback_(std::make_shared<RtcpFeedbackCounts>()) {}

// The order matters: close stops the pipeline while webrtcbin and the transceivers still exist,
// then the signal handlers go, then the senders, and the two references last.
PeerConnection::~PeerConnection() {
  close();
  for (void* link : links_)
    g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, link);
  // Senders leave the (stopped) pipeline before it goes.
  for (const auto& transceiver : transceivers_->all()) transceiver->setSender(nullptr);
  transceivers_->clear();
  // One more look: webrtcbin may have brought an element up since the close.
  if (pipeline_) SctpInput::releaseTasks(GST_BIN(pipeline_));
  if (webrtc_) gst_object_unref(webrtc_);
  if (pipeline_) gst_object_unref(pipeline_);
}

RtcError PeerConnection::build(const Configuration& config,
                               const std::vector<std::string>& localAddresses) {
  // Runs outside the constructor because the watchdog callback needs weak_from_this, which works
  // only once a shared_ptr owns the object. After an error the destructor releases what was made
  // so far.
  pipeline_ = gst_pipeline_new(nullptr);
  webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
  if (!pipeline_ || !webrtc_)
    return RtcError::make(RtcError::Type::kInternal, "webrtcbin is not available");
  // The pipeline takes over the floating reference when the element is added. This extra one keeps
  // webrtc_ valid until the destructor drops it.
  gst_object_ref(webrtc_);
  // The signal tells only of elements added from now on, so it is connected before webrtcbin goes
  // in and long before it makes its transports.
  g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
  gst_bin_add(GST_BIN(pipeline_), webrtc_);
  // Clamped because the property is unsigned: -1 would turn into 4294967295 ms.
  g_object_set(webrtc_, "latency", static_cast<guint>(std::max(0, config.jitterBufferMs)), nullptr);
  Retransmission::watch(webrtc_, transceivers_, config.retransmissionWaitMs);
  RtcError error = IceSetup::apply(webrtc_, config, localAddresses, *logger_);
  if (!error.ok()) return error;
  // The connection owns the watchdog and the watchdog owns this callback, so a strong reference
  // here would be a cycle that keeps both alive.
  watchdog_ = PathWatchdog::watch(pipeline_, signaling_, config.iceConnectionReceivingTimeoutMs,
                                  config.iceInactiveTimeoutMs, [weak = weak_from_this()] {
                                    if (auto pc = weak.lock()) pc->updateStates();
                                  });
  wire_ = DataChannelWire::watch(webrtc_);
  connectSignals();
  // The handlers and watches above are in place by now, so nothing webrtcbin makes or reports
  // while starting is missed.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return RtcError::make(RtcError::Type::kInternal, "pipeline does not start");
  logger_->info(timelineLine(this, "created"));
  return {};
}

void PeerConnection::connectSignals() { PeerConnectionSignals::connectAll(*this); }

std::shared_ptr<RtpTransceiver> PeerConnection::addTransceiver(MediaKind kind,
                                                               const TransceiverInit& init,
                                                               RtcError* error) {
  // The lambda may capture the arguments by reference because the caller waits until it has run.
  return madeOrNotRun(signaling_->blockingCall([&]() -> std::shared_ptr<RtpTransceiver> {
    auto fail = [&](RtcError e) -> std::shared_ptr<RtpTransceiver> {
      if (error) *error = std::move(e);
      return nullptr;
    };
    if (closed_) return fail(RtcError::make(RtcError::Type::kInvalidState, "connection closed"));
    if (kind == MediaKind::kData || init.direction == Direction::kStopped)
      return fail(RtcError::make(RtcError::Type::kInvalidParameter, "bad transceiver kind or direction"));
    // webrtcbin 1.22 binds a requested sink pad only to a transceiver it makes
    // itself, so a transceiver that may send is made through its pad.
    GstCaps* caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING,
                                        kind == MediaKind::kAudio ? "audio" : "video", nullptr);
    GstWebRTCRTPTransceiver* made = nullptr;
    GstPad* sinkPad = nullptr;
    // A direction that does not send needs no sink pad and takes the signal below instead.
    if (init.direction == Direction::kSendOnly || init.direction == Direction::kSendRecv) {
      GstPadTemplate* templ = gst_element_get_pad_template(webrtc_, "sink_%u");
      sinkPad = gst_element_request_pad(webrtc_, templ, nullptr, nullptr);
      if (sinkPad) g_object_get(sinkPad, "transceiver", &made, nullptr);
      // The pad request carries neither direction nor codecs, so both are set on the transceiver
      // it made.
      if (made) g_object_set(made, "direction", toGst(init.direction), "codec-preferences", caps, nullptr);
    } else {
      g_signal_emit_by_name(webrtc_, "add-transceiver", toGst(init.direction), caps, &made);
    }
    gst_caps_unref(caps);
    // The pad can exist without a transceiver, so its reference is dropped here as well.
    if (!made) {
      if (sinkPad) gst_object_unref(sinkPad);
      return fail(RtcError::make(RtcError::Type::kInternal, "webrtcbin refused the transceiver"));
    }
    auto transceiver = std::make_shared<RtpTransceiver>(made, kind, sinkPad);
    // Both ways of making the transceiver hand over a reference, which is dropped once the wrapper
    // is built.
    gst_object_unref(made);
    if (sinkPad) gst_object_unref(sinkPad);
    {
      // Our reference to sinkPad is already gone, so here it only tells whether the transceiver
      // may send and must not be dereferenced.
      std::vector<RtpCodec> codecs = init.codecs.empty() ? defaultCodecs(kind, sinkPad != nullptr) : init.codecs;
      RtcError codecError = transceiver->setCodecPreferences(codecs);
      // Refused codecs are logged and do not fail the call: the transceiver is still added, and
      // error reads ok.
      if (!codecError.ok()) logger_->warning("transceiver codecs refused: " + codecError.message);
    }
    transceivers_->add(transceiver);
    if (error) *error = {};
    return transceiver;
  }), error);
}

std::vector<std::shared_ptr<RtpTransceiver>> PeerConnection::transceivers() const {
  return transceivers_->all();
}

void PeerConnection::postTask(std::function<void()> task) {
  // Async calls post (never block), so two factories' threads cannot wait on each other.
  signaling_->post([weak = weak_from_this(), task = std::move(task)] {
    if (auto alive = weak.lock()) task();
  });
}

// Emits a webrtcbin action that answers through a promise, and runs reply on the signalling
// thread. The promise may change on one of webrtcbin's own threads, so its change function does no
// more than post. Actions without a description, such as create-offer and get-stats, pass null in
// that place.
void PeerConnection::runPromise(const char* action,
                                           const SessionDescription* description,
                                           std::function<void(GstPromise*)> reply) {
  struct Pending {
    Link link;
    std::function<void(GstPromise*)> reply;
  };
  // Freed by the promise's destroy notify, so it lives as long as the promise does.
  auto* pending = new Pending{Link(weak_from_this(), signaling_), std::move(reply)};
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* done, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        // The posted reply runs later, when the other holders may have let go of the promise, so
        // it takes a reference of its own.
        gst_promise_ref(done);
        p->link.post([done, reply = p->reply](PeerConnection&) {
          reply(done);
          gst_promise_unref(done);
        });
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  if (description) {
    GstSDPMessage* sdp = nullptr;
    // The parse result is not looked at here: the callers have checked the text before they come
    // this far.
    gst_sdp_message_new_from_text(description->sdp.c_str(), &sdp);
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(toGst(description->type), sdp);
    g_signal_emit_by_name(webrtc_, action, desc, promise);
    // The description owns the parsed message, so this frees both.
    gst_webrtc_session_description_free(desc);
  } else {
    g_signal_emit_by_name(webrtc_, action, nullptr, promise);
  }
  gst_promise_unref(promise);
}

void PeerConnection::createOffer(DescriptionCallback done) { createDescription(SdpType::kOffer, std::move(done)); }

void PeerConnection::createAnswer(DescriptionCallback done) { createDescription(SdpType::kAnswer, std::move(done)); }

// Offers and answers take the same path: ask webrtcbin, learn the transceivers, then adapt the
// text. The caller gets the adapted text, while nothing is applied until it is passed to
// setLocalDescription.
void PeerConnection::createDescription(SdpType type, DescriptionCallback done) {
  postTask([this, type, done] {
    // Checked when the task runs, not when it is posted, since a close may come in between.
    if (closed_) {
      if (done) done(RtcError::make(RtcError::Type::kInvalidState, "connection closed"), {});
      return;
    }
    const bool offer = type == SdpType::kOffer;
    const char* action = offer ? "create-offer" : "create-answer";
    runPromise(action, nullptr, [this, done, type, action, offer](GstPromise* promise) {
      RtcError error = GstDescriptions::errorOf(promise, action);
      // webrtcbin makes the transceivers of a remote offer with the answer.
      if (error.ok()) learnTransceivers();
      SessionDescription result{type, {}};
      GstWebRTCSessionDescription* made = nullptr;
      if (error.ok())
        gst_structure_get(gst_promise_get_reply(promise), offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &made, nullptr);
      if (made) {
        // Has to come before the description is turned into text, because the text is what the
        // caller gets.
        if (!offer) answerExtensions(made);
        result.sdp = SdpText::withMaxMessageSize(GstDescriptions::textOf(made), DataChannelWire::kMaxMessageSize);
        // While an answer is being made the offer it replies to is still pending, so that is where
        // its H264 profiles are read. An offer has nothing to match and skips this.
        auto remote = offer ? std::nullopt : GstDescriptions::read(webrtc_, "pending-remote-description");
        if (remote) result.sdp = SdpText::withOfferedH264Profiles(result.sdp, remote->sdp);
        gst_webrtc_session_description_free(made);
      } else if (error.ok()) {
        // A promise can succeed and still hold no description; the caller then gets an error, not
        // an empty SDP marked ok.
        error = RtcError::make(RtcError::Type::kInternal, std::string(action) + " gave nothing");
      }
      if (done) done(error, result);
    });
  });
}

void PeerConnection::answerExtensions(GstWebRTCSessionDescription* answer) {
  GstWebRTCSessionDescription* remote = nullptr;
  // The pending offer is the one being answered; the current one is the fallback. g_object_get
  // returns a copy, freed at the end.
  g_object_get(webrtc_, "pending-remote-description", &remote, nullptr);
  if (!remote) g_object_get(webrtc_, "current-remote-description", &remote, nullptr);
  if (!remote) return;
  HeaderExtensions::matchOffer(answer->sdp, remote->sdp);
  gst_webrtc_session_description_free(remote);
}

// Runs after either description is set. The pending descriptions are preferred, unlike in
// latestLocal, because a renegotiation may have just added m-lines to them. With 2 m-lines in the
// local and 3 in the remote one, 3 sessions are covered.
void PeerConnection::configureFeedback() {
  auto local = GstDescriptions::read(webrtc_, "pending-local-description");
  if (!local) local = GstDescriptions::read(webrtc_, "current-local-description");
  auto remote = GstDescriptions::read(webrtc_, "pending-remote-description");
  if (!remote) remote = GstDescriptions::read(webrtc_, "current-remote-description");
  // One RTP session per m-line at most (one for a bundle).
  size_t sections = std::max(local ? SdpText::mids(local->sdp).size() : 0,
                             remote ? SdpText::mids(remote->sdp).size() : 0);
  HeaderExtensions::setFeedbackInterval(webrtc_, static_cast<unsigned>(sections));
  feedback_->watch(webrtc_, static_cast<unsigned>(sections));
}

void PeerConnection::setLocalDescription(const SessionDescription& description, ResultCallback done) {
  postTask([this, description, done] {
    GstSDPMessage* probe = nullptr;
    // A trial parse, because runPromise parses the text again without looking at the result. The
    // message may exist even after a failed parse, so it is freed whenever it is set.
    bool parsed = gst_sdp_message_new_from_text(description.sdp.c_str(), &probe) == GST_SDP_OK;
    if (probe) gst_sdp_message_free(probe);
    if (closed_ || !parsed) {
      if (done) done(RtcError::make(closed_ ? RtcError::Type::kInvalidState : RtcError::Type::kInvalidParameter,
                                    closed_ ? "connection closed" : "SDP does not parse"));
      return;
    }
    const bool answer = description.type == SdpType::kAnswer;
    runPromise("set-local-description", &description, [this, done, answer](GstPromise* promise) {
      RtcError error = GstDescriptions::errorOf(promise, "set-local-description");
      // Done on failure too, and before the callback, so the caller finds the states that go with
      // the result.
      updateStates();
      if (error.ok()) {
        configureFeedback();
        learnTransceivers();
        // Transceivers of the remote offer exist from our answer on.
        if (answer) adoptRemoteCodecs(webrtc_);
      }
      if (done) done(error);
    });
  });
}

void PeerConnection::setRemoteDescription(const SessionDescription& given, ResultCallback done) {
  SessionDescription description = given;
  // Rewritten before the task is posted, so the validation and webrtcbin both see the same bundled
  // text.
  description.sdp = SdpText::withBundledTransport(given.sdp);
  postTask([this, description, done] {
    // webrtcbin aborts the process on some descriptions: it never sees those.
    const std::string problem =
        closed_ ? "connection closed" : SdpValidation::problemOf(description.sdp, description.type, latestLocal(webrtc_));
    if (!problem.empty()) {
      if (done) done(RtcError::make(closed_ ? RtcError::Type::kInvalidState : RtcError::Type::kInvalidParameter,
                                    problem));
      return;
    }
    runPromise("set-remote-description", &description, [this, done](GstPromise* promise) {
      RtcError error = GstDescriptions::errorOf(promise, "set-remote-description");
      updateStates();
      if (error.ok()) {
        logger_->info(timelineLine(this, "signalled"));
        configureFeedback();
        learnTransceivers();
        // Candidates wait for a remote description; from here on there is one to match their mids
        // against.
        flushRemoteCandidates();
      }
      if (done) done(error);
    });
  });
}

std::optional<SessionDescription> PeerConnection::localDescription() const {
  return signaling_->blockingCall([&]() -> std::optional<SessionDescription> {
    if (!webrtc_) return std::nullopt;
    // The current description wins over a pending one, so during a renegotiation this returns the
    // last settled one.
    auto desc = GstDescriptions::read(webrtc_, "current-local-description");
    if (!desc) desc = GstDescriptions::read(webrtc_, "pending-local-description");
    if (!desc) return std::nullopt;
    // Adds the candidates gathered so far and says whether gathering has finished, so a caller
    // that does not trickle can send the complete text.
    desc->sdp = SdpText::spliceCandidates(desc->sdp, localCandidates_,
                                          gatheringState_ == IceGatheringState::kComplete);
    return desc;
  }).value_or(std::nullopt);
}

std::optional<SessionDescription> PeerConnection::remoteDescription() const {
  // Tasks already on the signalling thread call this too (addIceCandidate, learnRemoteSsrcs), so
  // blockingCall must run the lambda in place there instead of waiting for itself.
  return signaling_->blockingCall([&]() -> std::optional<SessionDescription> {
    if (!webrtc_) return std::nullopt;
    auto desc = GstDescriptions::read(webrtc_, "current-remote-description");
    if (!desc) desc = GstDescriptions::read(webrtc_, "pending-remote-description");
    return desc;
  }).value_or(std::nullopt);
}

void PeerConnection::addIceCandidate(const IceCandidate& candidate, ResultCallback done) {
  postTask([this, candidate, done]() mutable {
    if (closed_) {
      if (done) done(RtcError::make(RtcError::Type::kInvalidState, "connection closed"));
      return;
    }
    if (!remoteDescription()) {
      // The callback is kept with the candidate and runs when the candidate is handed in or, if
      // that never happens, with an error at close.
      pendingRemote_.emplace_back(candidate, std::move(done));
      return;
    }
    addCandidateNow(candidate, std::move(done));
  });
}

void PeerConnection::flushRemoteCandidates() {
  // The queue is emptied before any callback runs. A moved-from container has no promised content,
  // hence the explicit clear.
  auto pending = std::move(pendingRemote_);
  pendingRemote_.clear();
  for (auto& [candidate, done] : pending) addCandidateNow(candidate, std::move(done));
}

// Takes the candidate with or without its "a=" prefix. A given m-line index wins over the mid.
// Otherwise the mid is looked up in the remote description: "video" among {"audio", "video"} gives
// 1. Without either, mline stays negative and the candidate is refused.
void PeerConnection::addCandidateNow(const IceCandidate& candidate, ResultCallback done) {
  std::string text = candidate.candidate.rfind("a=", 0) == 0 ? candidate.candidate.substr(2)
                                                             : candidate.candidate;
  int mline = candidate.mlineIndex;
  if (mline < 0 && !candidate.mid.empty()) {
    auto remote = remoteDescription();
    auto mids = remote ? SdpText::mids(remote->sdp) : std::vector<std::string>{};
    for (size_t i = 0; i < mids.size(); ++i)
      if (mids[i] == candidate.mid) mline = static_cast<int>(i);
  }
  RtcError error;
  if (text.rfind("candidate:", 0) != 0 || mline < 0) {
    error = RtcError::make(RtcError::Type::kInvalidParameter, "malformed candidate");
  } else {
    // The signal returns nothing, so an ok passed to done means the candidate was handed over, not
    // that it was usable.
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", static_cast<guint>(mline), text.c_str());
  }
  if (done) done(error);
}

std::shared_ptr<DataChannel> PeerConnection::createDataChannel(const std::string& label,
                                                               const DataChannelInit& init,
                                                               RtcError* error) {
  return madeOrNotRun(signaling_->blockingCall([&]() -> std::shared_ptr<DataChannel> {
    auto fail = [&](RtcError e) -> std::shared_ptr<DataChannel> {
      if (error) *error = std::move(e);
      return nullptr;
    };
    if (closed_) return fail(RtcError::make(RtcError::Type::kInvalidState, "connection closed"));
    if (init.maxRetransmits && init.maxPacketLifeTimeMs)
      return fail(RtcError::make(RtcError::Type::kInvalidParameter,
                                 "max retransmits and max packet lifetime exclude each other"));
    // Stream id 65535 is reserved by the data channel standard, so 65534 is the highest. Both
    // sides must name the same id for a negotiated channel; for others the id is left out of the
    // options and chosen later.
    if (init.negotiated && (init.id < 0 || init.id > 65534))
      return fail(RtcError::make(RtcError::Type::kInvalidParameter, "negotiated channel needs an id"));
    GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, init.ordered,
                                              "negotiated", G_TYPE_BOOLEAN, init.negotiated, nullptr);
    // A limit goes in only when it was given, because a channel without either one is reliable.
    if (init.maxRetransmits) gst_structure_set(options, "max-retransmits", G_TYPE_INT, *init.maxRetransmits, nullptr);
    if (init.maxPacketLifeTimeMs)
      gst_structure_set(options, "max-packet-lifetime", G_TYPE_INT, *init.maxPacketLifeTimeMs, nullptr);
    if (!init.protocol.empty()) gst_structure_set(options, "protocol", G_TYPE_STRING, init.protocol.c_str(), nullptr);
    if (init.negotiated) gst_structure_set(options, "id", G_TYPE_INT, init.id, nullptr);
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", label.c_str(), options, &channel);
    gst_structure_free(options);
    if (!channel) return fail(RtcError::make(RtcError::Type::kInternal, "webrtcbin refused the channel"));
    auto wrapped = DataChannel::wrap(channel, signaling_, wire_);
    // The signal handed over a reference, which is dropped once the wrapper is built.
    g_object_unref(channel);
    if (error) *error = {};
    return wrapped;
  }), error);
}

void PeerConnection::negotiationNeeded() {
  if (!closed_ && observer_) observer_->onNegotiationNeeded();
}

void PeerConnection::localCandidate(int mline, const std::string& candidate) {
  if (closed_) return;
  IceCandidate made{{}, mline, candidate};
  for (const auto& transceiver : transceivers_->all())
    if (transceiver->mlineIndex() == mline) made.mid = transceiver->mid().value_or("");
  // The data m-line has no transceiver, so its mid comes from its place in the local description:
  // with audio, video and data, index 2 gives the third mid. The pending description is tried
  // first, as gathering starts while an offer is still pending.
  if (made.mid.empty()) {
    auto local = GstDescriptions::read(webrtc_, "pending-local-description");
    if (!local) local = GstDescriptions::read(webrtc_, "current-local-description");
    auto mids = local ? SdpText::mids(local->sdp) : std::vector<std::string>{};
    if (mline >= 0 && static_cast<size_t>(mline) < mids.size()) made.mid = mids[mline];
  }
  // Kept for localDescription, which splices these into the text.
  localCandidates_.push_back(made);
  if (observer_) observer_->onIceCandidate(made);
}

void PeerConnection::getStats(StatsCallback done) {
  if (!done) return;
  postTask([this, done] {
    if (closed_) {
      // A closed connection answers with an empty report, never with null.
      done(std::make_shared<StatsReport>());
      return;
    }
    runPromise("get-stats", nullptr, [this, done](GstPromise* promise) {
      // The promise has already changed when this runs, so the wait returns at once and only tells
      // how it ended.
      const GstStructure* reply =
          gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
      StatsContext context;
      auto local = GstDescriptions::read(webrtc_, "current-local-description");
      auto remote = GstDescriptions::read(webrtc_, "current-remote-description");
      // The answer holds what both sides agreed on, and it may be the local or the remote
      // description depending on who offered.
      if (local && local->type == SdpType::kAnswer) context.negotiatedSdp = local->sdp;
      else if (remote && remote->type == SdpType::kAnswer) context.negotiatedSdp = remote->sdp;
      if (remote) context.remoteSdp = remote->sdp;
      // The state as the watchdog rewrote it, so the report agrees with what the observer was
      // told.
      context.iceState = iceState_;
      context.feedback = feedback_->counts();
      auto report = StatsCollector::build(reply, transceivers_->all(), context);
      if (!roundTrip_) roundTrip_ = std::make_shared<PairRoundTrip>();
      // closed_ is tested again because the connection may have been closed between the request
      // and this reply, and no new check may be sent after that.
      if (!closed_) roundTrip_->measure(*report, webrtc_, local ? local->sdp : "", remote ? remote->sdp : "");
      done(std::move(report));
    });
  });
}

void PeerConnection::trackAdded(std::shared_ptr<RtpTransceiver> transceiver) {
  if (!closed_ && observer_) observer_->onTrack(std::move(transceiver));
}

void PeerConnection::pipelineError(const std::string& text) {
  // Stopping the pipeline may itself raise errors; those arrive after closed_ is set and are
  // dropped.
  if (closed_) return;
  logger_->error("pipeline: " + text);
  if (observer_) observer_->onError(RtcError::make(RtcError::Type::kInternal, text));
}

void PeerConnection::recalculateLatency() {
  if (!closed_ && pipeline_) gst_bin_recalculate_latency(GST_BIN(pipeline_));
}

void PeerConnection::learnTransceivers() {
  // The sync comes first because the two steps after it work on the list it updates.
  transceivers_->sync(webrtc_);
  learnRemoteSsrcs();
  Retransmission::learnNegotiated(webrtc_, *transceivers_);
}

void PeerConnection::learnRemoteSsrcs() {
  auto remote = remoteDescription();
  if (!remote) return;
  auto ssrcs = SdpText::ssrcByMid(remote->sdp);
  for (const auto& transceiver : transceivers_->all()) {
    auto mid = transceiver->mid();
    // A transceiver without a mid is not yet tied to an m-line and is skipped, as is one whose
    // m-line names no SSRC.
    auto found = mid ? ssrcs.find(*mid) : ssrcs.end();
    if (found != ssrcs.end()) transceiver->setRemoteSsrc(found->second);
  }
}

RtcError PeerConnection::attachVideoSource(const std::shared_ptr<RtpTransceiver>& transceiver,
                                           const VideoSourceConfig& config) {
  return signaling_->blockingCall([&]() -> RtcError {
    if (closed_) return RtcError::make(RtcError::Type::kInvalidState, "connection closed");
    if (!transceiver || transceiver->kind() != MediaKind::kVideo)
      return RtcError::make(RtcError::Type::kInvalidParameter, "not a video transceiver");
    // The old sender has to go before the new one is made: both use the same sink pad, and
    // continuityOf should read the sequence number where the old sender left it.
    transceiver->setSender(nullptr);
    RtcError error;
    auto sender = MediaSender::video(pipeline_, transceiver->sinkPad(), transceiver->sendCodec(),
                                     payloadTypeOf(*transceiver, webrtc_), transceiver->sendProfileLevelId(),
                                     continuityOf(*transceiver), config, transceiver->senderActive(), &error);
    if (!error.ok()) logger_->error("attachVideoSource: " + error.message);
    transceiver->setSender(std::move(sender));
    return error;
  }).value_or(notRun());
}

RtcError PeerConnection::attachAudioSource(const std::shared_ptr<RtpTransceiver>& transceiver,
                                           const AudioSourceConfig& config) {
  return signaling_->blockingCall([&]() -> RtcError {
    if (closed_) return RtcError::make(RtcError::Type::kInvalidState, "connection closed");
    if (!transceiver || transceiver->kind() != MediaKind::kAudio)
      return RtcError::make(RtcError::Type::kInvalidParameter, "not an audio transceiver");
    // Same order as for video, and for the same reasons.
    transceiver->setSender(nullptr);
    RtcError error;
    auto sender = MediaSender::audio(pipeline_, transceiver->sinkPad(), payloadTypeOf(*transceiver, webrtc_),
                                     continuityOf(*transceiver), config, transceiver->senderActive(), &error);
    if (!error.ok()) logger_->error("attachAudioSource: " + error.message);
    transceiver->setSender(std::move(sender));
    return error;
  }).value_or(notRun());
}

void PeerConnection::detachSource(const std::shared_ptr<RtpTransceiver>& transceiver) {
  if (!transceiver) return;
  // Blocks until the sender is gone, so the caller can then release what the source used.
  signaling_->blockingCall([&] { transceiver->setSender(nullptr); });
}

// The minimum is ignored. The target is the lower of start and maximum when both are given:
// 2000000 and 1500000 give 1500000. Otherwise it is the one present, and false is returned if
// there is none or it is not positive. Each video transceiver with a source gets the whole target;
// it is not split between them.
bool PeerConnection::setBitrate(std::optional<int> /*minBps*/, std::optional<int> startBps,
                                std::optional<int> maxBps) {
  std::optional<int> target = startBps ? startBps : maxBps;
  if (startBps && maxBps) target = std::min(*startBps, *maxBps);
  if (!target || *target <= 0) return false;
  bool applied = false;
  for (const auto& transceiver : transceivers_->all())
    if (transceiver->kind() == MediaKind::kVideo && transceiver->hasSource())
      applied = transceiver->setSenderBitrate(*target) || applied;
  return applied;
}

bool PeerConnection::clearVideoReceiveStreamBuffer(uint32_t ssrc, bool requestKeyFrame) {
  for (const auto& transceiver : transceivers_->all()) {
    auto stream = transceiver->videoReceiveStream();
    // The first stream with this SSRC is the one cleared, and the search ends there.
    if (stream && stream->remoteSsrc() == ssrc) {
      logger_->info("ClearVideoReceiveStreamBuffer: Clearing buffer for SSRC " + std::to_string(ssrc) +
                    ", request_key_frame=" + (requestKeyFrame ? "true" : "false"));
      stream->clearBufferAndRequestKeyFrame(requestKeyFrame);
      return true;
    }
  }
  logger_->warning("ClearVideoReceiveStreamBuffer: No stream found for SSRC " + std::to_string(ssrc));
  return false;
}

void PeerConnection::remoteChannel(std::shared_ptr<DataChannel> channel) {
  if (!closed_ && observer_) observer_->onDataChannel(std::move(channel));
}

// Reads the four states from webrtcbin and reports those that differ from the stored ones, so it
// may be called at any time and as often as needed. Each state is stored before its observer call,
// so a getter used inside that call returns the new value.
void PeerConnection::updateStates() {
  if (closed_ || !webrtc_) return;
  GstWebRTCSignalingState signaling;
  GstWebRTCICEConnectionState ice;
  GstWebRTCPeerConnectionState connection;
  GstWebRTCICEGatheringState gathering;
  g_object_get(webrtc_, "signaling-state", &signaling, "ice-connection-state", &ice,
               "connection-state", &connection, "ice-gathering-state", &gathering, nullptr);
  IceConnectionState iceNow = fromGst(ice);
  PeerConnectionState connectionNow = fromGst(connection);
  // Comes before the comparisons, so a change of the watchdog's verdict reaches the observer even
  // when webrtcbin's own states stay the same.
  if (watchdog_) watchdog_->adjust(iceNow, connectionNow);
  // Order matters to observers: signalling, gathering, ICE, then the connection.
  if (fromGst(signaling) != signalingState_) {
    signalingState_ = fromGst(signaling);
    if (observer_) observer_->onSignalingChange(signalingState_);
  }
  if (fromGst(gathering) != gatheringState_) {
    gatheringState_ = fromGst(gathering);
    if (observer_) observer_->onIceGatheringChange(gatheringState_);
  }
  if (iceNow != iceState_) {
    iceState_ = iceNow;
    if (iceNow == IceConnectionState::kConnected) logger_->info(timelineLine(this, "ice"));
    if (observer_) observer_->onIceConnectionChange(iceState_);
  }
  if (connectionNow != connectionState_) {
    connectionState_ = connectionNow;
    if (connectionNow == PeerConnectionState::kConnected) logger_->info(timelineLine(this, "dtls"));
    if (observer_) observer_->onConnectionChange(connectionState_);
  }
}

SignalingState PeerConnection::signalingState() const {
  // This getter and the three below return what was last stored for the observer and do not ask
  // webrtcbin, so they may lag behind it until the next update.
  return signalingState_;
}
IceConnectionState PeerConnection::iceConnectionState() const {
  return iceState_;
}
PeerConnectionState PeerConnection::connectionState() const {
  return connectionState_;
}
IceGatheringState PeerConnection::iceGatheringState() const {
  return gatheringState_;
}

bool PeerConnection::isClosed() const {
  return closed_;
}

// Blocks instead of using postTask, because the destructor calls it too, when weak references to
// the connection no longer lock. A second call finds closed_ set and does nothing.
void PeerConnection::close() {
  auto shutdown = [this] {
    if (closed_) return;
    // Reports the last changes while it still can: once closed_ is set, updateStates returns at
    // once.
    updateStates();
    closed_ = true;
    if (watchdog_) watchdog_->stop();
    // Candidates still waiting for a remote description will not get one, so their callbacks learn
    // of it here.
    for (auto& [candidate, done] : pendingRemote_)
      if (done) done(RtcError::make(RtcError::Type::kInvalidState, "connection closed"));
    pendingRemote_.clear();
    for (const auto& transceiver : transceivers_->all()) transceiver->stopReceiving();
    // The peer hears of the channels closed just before, while the transport is still there.
    if (wire_ && connectionState_ == PeerConnectionState::kConnected) wire_->closings().awaitClosed(kClosingBound);
    // Stopping the pipeline joins its streaming threads; posts made before
    // that find the connection closed.
    PipelineShutdown::run(pipeline_);
    if (roundTrip_) roundTrip_->stop();
    PeerConnectionObserver* observer = observer_;
    // Cleared before the final events, which go through the local copy, so nothing reaches the
    // observer after them.
    observer_ = nullptr;
    if (!observer) return;
    // Same order as in updateStates. A state that already reads closed is not reported twice, and
    // the gathering state is left as it was.
    if (signalingState_ != SignalingState::kClosed) {
      signalingState_ = SignalingState::kClosed;
      observer->onSignalingChange(signalingState_);
    }
    if (iceState_ != IceConnectionState::kClosed) {
      iceState_ = IceConnectionState::kClosed;
      observer->onIceConnectionChange(iceState_);
    }
    if (connectionState_ != PeerConnectionState::kClosed) {
      connectionState_ = PeerConnectionState::kClosed;
      observer->onConnectionChange(connectionState_);
    }
  };
  // A stopped signalling thread runs nothing more, so the caller shuts down.
  if (!signaling_->blockingCall(shutdown)) shutdown();
}

}  // namespace rtc
