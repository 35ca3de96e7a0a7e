#include "rtc/RtpTransceiver.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cctype>
#include <strings.h>

#include "CodecTable.h"
#include "GstStates.h"

namespace rtc {

bool RtpCodec::isRtx() const { return strcasecmp(name.c_str(), "rtx") == 0; }

namespace {

bool isHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

RtcError check(const RtpCodec& codec, MediaKind kind) {
  if (codec.isRtx()) return {};
  const CodecInfo* info = findCodec(codec.name);
  if (!info) return RtcError::make(RtcError::Type::kUnsupported, "unsupported codec " + codec.name);
  if (info->kind != kind)
    return RtcError::make(RtcError::Type::kInvalidParameter, "codec " + codec.name + " of the wrong kind");
  if (codec.payloadType >= 0 && (codec.payloadType < 96 || codec.payloadType > 127))
    return RtcError::make(RtcError::Type::kInvalidParameter, "payload type out of the dynamic range");
  auto profile = codec.parameters.find("profile-level-id");
  if (info->name == std::string("H264") && profile != codec.parameters.end() &&
      !isHex(profile->second, 6))
    return RtcError::make(RtcError::Type::kInvalidParameter, "bad profile-level-id " + profile->second);
  return {};
}

GstStructure* toStructure(const RtpCodec& codec, MediaKind kind) {
  const CodecInfo* info = findCodec(codec.name);
  GstStructure* s = gst_structure_new("application/x-rtp", "media", G_TYPE_STRING,
                                      kind == MediaKind::kAudio ? "audio" : "video",
                                      "encoding-name", G_TYPE_STRING, info->name, "clock-rate",
                                      G_TYPE_INT, codec.clockRate > 0 ? codec.clockRate : info->clockRate,
                                      nullptr);
  if (codec.payloadType >= 0) gst_structure_set(s, "payload", G_TYPE_INT, codec.payloadType, nullptr);
  if (info->channels > 0)
    gst_structure_set(s, "encoding-params", G_TYPE_STRING,
                      std::to_string(codec.channels > 0 ? codec.channels : info->channels).c_str(),
                      nullptr);
  for (const auto& [key, value] : codec.parameters)
    gst_structure_set(s, key.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
  return s;
}

}  // namespace

RtpTransceiver::RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind)
    : transceiver_(static_cast<GstWebRTCRTPTransceiver*>(gst_object_ref(transceiver))), kind_(kind) {}

RtpTransceiver::~RtpTransceiver() { gst_object_unref(transceiver_); }

std::optional<std::string> RtpTransceiver::mid() const {
  gchar* mid = nullptr;
  g_object_get(transceiver_, "mid", &mid, nullptr);
  if (!mid) return std::nullopt;
  std::string result = mid;
  g_free(mid);
  return result;
}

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

RtcError RtpTransceiver::setCodecPreferences(const std::vector<RtpCodec>& codecs) {
  bool rtx = false;
  GstCaps* caps = gst_caps_new_empty();
  for (const RtpCodec& codec : codecs) {
    RtcError error = check(codec, kind_);
    if (!error.ok()) {
      gst_caps_unref(caps);
      return error;
    }
    if (codec.isRtx()) rtx = true;
    else gst_caps_append_structure(caps, toStructure(codec, kind_));
  }
  if (!codecs.empty() && gst_caps_is_empty(caps)) {
    gst_caps_unref(caps);
    return RtcError::make(RtcError::Type::kInvalidParameter, "only rtx in the codec list");
  }
  g_object_set(transceiver_, "codec-preferences", codecs.empty() ? nullptr : caps, nullptr);
  if (kind_ == MediaKind::kVideo) g_object_set(transceiver_, "do-nack", rtx, nullptr);
  gst_caps_unref(caps);
  std::lock_guard<std::mutex> lock(mutex_);
  codecs_ = codecs;
  return {};
}

std::vector<RtpCodec> RtpTransceiver::codecPreferences() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return codecs_;
}

}  // namespace rtc
