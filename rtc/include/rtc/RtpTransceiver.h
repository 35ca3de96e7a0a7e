#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rtc/RtcTypes.h"
#include "rtc/RtpCodec.h"

typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;

namespace rtc {

struct TransceiverInit {
  Direction direction = Direction::kSendRecv;
  std::vector<RtpCodec> codecs;  // empty: every codec the layer handles
};

// One m-line of a connection. Made by PeerConnection::addTransceiver.
class RtpTransceiver {
 public:
  RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind);
  ~RtpTransceiver();
  RtpTransceiver(const RtpTransceiver&) = delete;
  RtpTransceiver& operator=(const RtpTransceiver&) = delete;

  MediaKind kind() const { return kind_; }
  // Empty until negotiated.
  std::optional<std::string> mid() const;
  int mlineIndex() const;
  Direction direction() const;
  std::optional<Direction> currentDirection() const;
  RtcError setDirection(Direction direction);

  // Accepts codecs this layer can carry; an unknown name, a wrong kind or a
  // malformed H.264 profile-level-id is refused and nothing changes. RTX
  // entries switch retransmission on; its payload type comes from webrtcbin.
  RtcError setCodecPreferences(const std::vector<RtpCodec>& codecs);
  std::vector<RtpCodec> codecPreferences() const;

  GstWebRTCRTPTransceiver* gst() const { return transceiver_; }

 private:
  GstWebRTCRTPTransceiver* transceiver_;
  const MediaKind kind_;
  mutable std::mutex mutex_;
  std::vector<RtpCodec> codecs_;
};

}  // namespace rtc
