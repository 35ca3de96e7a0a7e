/*
 * Wraps one webrtcbin transceiver and keeps beside it what webrtcbin does not hold: the codec list
 * as the caller gave it, the receive streams, the current sender and the totals of the senders
 * before it. Direction, mid and m-line index are read from the GObject's properties at each call,
 * while the members behind mutex_ are shared between threads. Codec preferences pass through
 * check() and toStructure() into caps, and the send getters later read the stored list.
 * setSender() swaps sources and adds up what the leaving one sent, so the packet, byte and stream
 * totals go on across a change of source.
 */
#include "rtc/RtpTransceiver.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cctype>
#include <strings.h>

#include "CodecTable.h"
#include "GstStates.h"
#include "HeaderExtensions.h"
#include "MediaSender.h"
#include "rtc/AudioReceiveStream.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc {

bool RtpCodec::isRtx() const { return strcasecmp(name.c_str(), "rtx") == 0; }

namespace {

// The cast matters: isxdigit is undefined for a negative char. With length 6, "42e01f" passes,
// while "42e01" and "42e01g" do not.
bool isHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Decides whether a codec may enter the preferences; toStructure() and sendCodec() use
// findCodec()'s result unchecked and rely on this. An rtx entry passes without a lookup, since it
// only switches retransmission on.
RtcError check(const RtpCodec& codec, MediaKind kind) {
  if (codec.isRtx()) return {};
  const CodecInfo* info = findCodec(codec.name);
  if (!info) return RtcError::make(RtcError::Type::kUnsupported, "unsupported codec " + codec.name);
  if (info->kind != kind)
    return RtcError::make(RtcError::Type::kInvalidParameter, "codec " + codec.name + " of the wrong kind");
  // A negative payload type means none was chosen. 96 and 127 are both accepted, 95 and 128 are
  // refused.
  if (codec.payloadType >= 0 && (codec.payloadType < 96 || codec.payloadType > 127))
    return RtcError::make(RtcError::Type::kInvalidParameter, "payload type out of the dynamic range");
  auto profile = codec.parameters.find("profile-level-id");
  if (info->name == std::string("H264") && profile != codec.parameters.end() &&
      !isHex(profile->second, 6))
    return RtcError::make(RtcError::Type::kInvalidParameter, "bad profile-level-id " + profile->second);
  return {};
}

// Takes only a media codec that passed check(), as info is not tested for null here. The caller
// owns the result until it appends it to caps. A sendSsrc of 0 leaves the SSRC out.
GstStructure* toStructure(const RtpCodec& codec, MediaKind kind, uint32_t sendSsrc) {
  const CodecInfo* info = findCodec(codec.name);
  GstStructure* s = gst_structure_new("application/x-rtp", "media", G_TYPE_STRING,
                                      kind == MediaKind::kAudio ? "audio" : "video",
                                      "encoding-name", G_TYPE_STRING, info->name, "clock-rate",
                                      G_TYPE_INT, codec.clockRate > 0 ? codec.clockRate : info->clockRate,
                                      nullptr);
  if (codec.payloadType >= 0) gst_structure_set(s, "payload", G_TYPE_INT, codec.payloadType, nullptr);
  // The table decides whether a channel count is written at all; the codec's own count only
  // replaces the table's value. It goes in as a string, not as a number.
  if (info->channels > 0)
    gst_structure_set(s, "encoding-params", G_TYPE_STRING,
                      std::to_string(codec.channels > 0 ? codec.channels : info->channels).c_str(),
                      nullptr);
  // Set after the fixed fields, so a parameter of the same name would replace one of them.
  for (const auto& [key, value] : codec.parameters)
    gst_structure_set(s, key.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
  HeaderExtensions::addToCodec(s);
  // Generic NACK needs no rtx: without one the media SSRC carries the resends.
  if (kind == MediaKind::kVideo) gst_structure_set(s, "rtcp-fb-nack", G_TYPE_BOOLEAN, TRUE, nullptr);
  // The descriptions then name the sent SSRC and, with rtx, its retransmission
  // SSRC in an FID group, which rtprtxsend sends with.
  if (sendSsrc) gst_structure_set(s, "ssrc", G_TYPE_UINT, sendSsrc, nullptr);
  return s;
}

// The counts of one RTP stream that a new source goes on with.
void addStreamCounts(SendStats& to, const SendStats& from) {
  to.framesEncoded += from.framesEncoded;
  to.keyFramesEncoded += from.keyFramesEncoded;
  to.framesSent += from.framesSent;
  to.hugeFramesSent += from.hugeFramesSent;
  to.totalEncodeTimeSec += from.totalEncodeTimeSec;
  to.resolutionChanges += from.resolutionChanges;
}

}  // namespace

// Takes its own references to the transceiver and, if there is one, to the sink pad. The random
// range starts at 1 because toStructure() reads an SSRC of 0 as "name none".
RtpTransceiver::RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind, GstPad* sinkPad)
    : transceiver_(static_cast<GstWebRTCRTPTransceiver*>(gst_object_ref(transceiver))),
      kind_(kind),
      sinkPad_(sinkPad ? static_cast<GstPad*>(gst_object_ref(sinkPad)) : nullptr),
      sendSsrc_(g_random_int_range(1, G_MAXINT32)),
      sendTimestampOffset_(g_random_int()) {}

RtpTransceiver::~RtpTransceiver() {
  // The sender goes first, while the references to the pad and the transceiver are still held.
  sender_.reset();
  if (sinkPad_) gst_object_unref(sinkPad_);
  gst_object_unref(transceiver_);
}

std::optional<std::string> RtpTransceiver::mid() const {
  gchar* mid = nullptr;
  g_object_get(transceiver_, "mid", &mid, nullptr);
  if (!mid) return std::nullopt;
  std::string result = mid;
  g_free(mid);
  return result;
}

// G_MAXUINT is the property's "no m-line yet" and becomes -1.
int RtpTransceiver::mlineIndex() const {
  guint index = G_MAXUINT;
  g_object_get(transceiver_, "mlineindex", &index, nullptr);
  return index == G_MAXUINT ? -1 : static_cast<int>(index);
}

Direction RtpTransceiver::direction() const {
  GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
  g_object_get(transceiver_, "direction", &direction, nullptr);
  return fromGst(direction);
}

std::optional<Direction> RtpTransceiver::currentDirection() const {
  if (!mid()) return std::nullopt;  // webrtcbin reports a default before negotiation
  GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
  g_object_get(transceiver_, "current-direction", &direction, nullptr);
  if (direction == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE) return std::nullopt;
  return fromGst(direction);
}

RtcError RtpTransceiver::setDirection(Direction direction) {
  if (direction == Direction::kStopped)
    return RtcError::make(RtcError::Type::kInvalidParameter, "stopping is not supported");
  g_object_set(transceiver_, "direction", toGst(direction), nullptr);
  return {};
}

// Checks each codec before it touches webrtcbin, so an error leaves the properties and codecs_ as
// they were. An rtx entry never becomes a caps structure: for video it turns "do-nack" on. The
// list VP8, rtx thus gives one structure and do-nack true, and VP8 alone gives do-nack false.
RtcError RtpTransceiver::setCodecPreferences(const std::vector<RtpCodec>& codecs) {
  bool rtx = false;
  GstCaps* caps = gst_caps_new_empty();
  for (const RtpCodec& codec : codecs) {
    RtcError error = check(codec, kind_);
    if (!error.ok()) {
      gst_caps_unref(caps);
      return error;
    }
    // Only video names its SSRC (for the rtx FID group): a named audio SSRC
    // kept Chromium from playing the microphone a re-offer added.
    const bool named = sinkPad_ && kind_ == MediaKind::kVideo;
    if (codec.isRtx()) rtx = true;
    else gst_caps_append_structure(caps, toStructure(codec, kind_, named ? sendSsrc_ : 0));
  }
  // Empty caps from a non-empty list mean that no media codec was named. An empty list is
  // different: it is valid and clears the preference with a null below.
  if (!codecs.empty() && gst_caps_is_empty(caps)) {
    gst_caps_unref(caps);
    return RtcError::make(RtcError::Type::kInvalidParameter, "only rtx in the codec list");
  }
  g_object_set(transceiver_, "codec-preferences", codecs.empty() ? nullptr : caps, nullptr);
  if (kind_ == MediaKind::kVideo) g_object_set(transceiver_, "do-nack", rtx, nullptr);
  // The property keeps its own reference, so ours is dropped whether or not the caps were used.
  gst_caps_unref(caps);
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored only after all checks passed: that is why sendCodec() may use findCodec()'s result
  // directly.
  codecs_ = codecs;
  return {};
}

std::vector<RtpCodec> RtpTransceiver::codecPreferences() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return codecs_;
}

std::shared_ptr<VideoReceiveStream> RtpTransceiver::videoReceiveStream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_;
}

std::shared_ptr<AudioReceiveStream> RtpTransceiver::audioReceiveStream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_;
}

uint32_t RtpTransceiver::remoteSsrc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return remoteSsrc_;
}

// The stream is called on a copied share after the lock is released, so its work never runs under
// mutex_ and the stream cannot go away meanwhile. An SSRC of 0 is stored but not passed on.
void RtpTransceiver::setRemoteSsrc(uint32_t ssrc) {
  std::shared_ptr<VideoReceiveStream> video;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    remoteSsrc_ = ssrc;
    video = video_;
  }
  if (video && ssrc) video->setRemoteSsrc(ssrc);
}

void RtpTransceiver::setNackNegotiated(bool negotiated) {
  std::lock_guard<std::mutex> lock(mutex_);
  nackNegotiated_ = negotiated;
}

bool RtpTransceiver::nackNegotiated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nackNegotiated_;
}

void RtpTransceiver::setRtxNegotiated(bool negotiated) {
  std::lock_guard<std::mutex> lock(mutex_);
  rtxNegotiated_ = negotiated;
}

bool RtpTransceiver::rtxNegotiated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rtxNegotiated_;
}

void RtpTransceiver::setReceiveStreams(std::shared_ptr<VideoReceiveStream> video,
                                       std::shared_ptr<AudioReceiveStream> audio) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A null argument keeps the stream already there, so video and audio can be set by separate
  // calls.
  if (video) video_ = std::move(video);
  if (audio) audio_ = std::move(audio);
}

void RtpTransceiver::stopReceiving() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (video_) video_->stop();
}

void RtpTransceiver::setSenderActive(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept even without a sender: setSender() applies it to the next one.
  active_ = active;
  if (sender_) sender_->setActive(active);
}

bool RtpTransceiver::senderActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

// Returns false without a source. The rate is not remembered here, so a source set later has to be
// given it again.
bool RtpTransceiver::setSenderBitrate(int bitsPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  return sender_ && sender_->setBitrate(bitsPerSecond);
}

bool RtpTransceiver::hasSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sender_ != nullptr;
}

// Counts the present source alone and starts over with the next; sendStats() holds the count
// across sources.
uint64_t RtpTransceiver::framesEncoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sender_ ? sender_->framesEncoded() : 0;
}

// If earlier sources sent 100 packets and the present one 20, this gives 120. With no source it
// stays at the earlier total.
uint64_t RtpTransceiver::packetsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packetsBefore_ + (sender_ ? sender_->packetsSent() : 0);
}

uint64_t RtpTransceiver::bytesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytesBefore_ + (sender_ ? sender_->bytesSent() : 0);
}

SendStats RtpTransceiver::sendStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  SendStats stats = sender_ ? sender_->stats() : SendStats();
  addStreamCounts(stats, streamBefore_);
  return stats;
}

// Changes only when setSender() takes a source out, so it does not follow a running source. To
// number on from the last source, remove that one first and then read this.
int RtpTransceiver::nextSendSeqnum() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nextSeqnum_;
}

uint32_t RtpTransceiver::localSsrc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sender_ ? sender_->ssrc() : 0;
}

void RtpTransceiver::setSender(std::unique_ptr<MediaSender> sender) {
  MediaSender* leaving = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leaving = sender_.get();
  }
  // Stopped outside the lock (it joins a streaming thread), so that the
  // next source starts one past the last packet that really left. Only the
  // owning connection sets senders, one call at a time: it stays ours meanwhile.
  if (leaving) leaving->detach();
  // Declared outside the locked block, so the old sender is destroyed after mutex_ is released.
  std::unique_ptr<MediaSender> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(sender_);
    // Read after detach(), when the numbers no longer grow. They are added under the same lock
    // that replaces sender_, so a reader sees the old source's counts either in the sender or in
    // the totals, never in both or in neither.
    if (previous) {
      nextSeqnum_ = previous->nextSeqnum();
      packetsBefore_ += previous->packetsSent();
      bytesBefore_ += previous->bytesSent();
      addStreamCounts(streamBefore_, previous->stats());
    }
    sender_ = std::move(sender);
    if (sender_) sender_->setActive(active_);
  }
}

// Looks at the first media codec only: if that one has no profile-level-id the result is empty,
// even when a later codec has one.
std::string RtpTransceiver::sendProfileLevelId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RtpCodec& codec : codecs_) {
    if (codec.isRtx()) continue;
    auto found = codec.parameters.find("profile-level-id");
    return found == codec.parameters.end() ? std::string() : found->second;
  }
  return {};
}

// Gives the table's name of the first media codec rather than the caller's spelling, and a default
// by kind when no preference is set.
std::string RtpTransceiver::sendCodec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RtpCodec& codec : codecs_)
    if (!codec.isRtx()) return findCodec(codec.name)->name;
  return kind_ == MediaKind::kAudio ? "OPUS" : "VP8";
}

// Passes over entries whose payload type was left open (negative). The defaults apply when no
// entry names one.
int RtpTransceiver::sendPayloadType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RtpCodec& codec : codecs_)
    if (!codec.isRtx() && codec.payloadType >= 0) return codec.payloadType;
  return kind_ == MediaKind::kAudio ? 111 : 96;
}

}  // namespace rtc
