#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rtc/RtcTypes.h"
#include "rtc/RtpCodec.h"
#include "rtc/SendStats.h"

typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;
typedef struct _GstPad GstPad;

namespace rtc {

class AudioReceiveStream;
class MediaSender;
class VideoReceiveStream;

struct TransceiverInit {
  Direction direction = Direction::kSendRecv;
  std::vector<RtpCodec> codecs;  // empty: every codec the layer handles
};

// One m-line of a connection. Made by PeerConnection::addTransceiver.
class RtpTransceiver {
 public:
  // sinkPad: the webrtcbin pad a local source feeds (send directions only).
  RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind, GstPad* sinkPad = nullptr);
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

  // The receive side; null until media arrives on this m-line.
  std::shared_ptr<VideoReceiveStream> videoReceiveStream() const;
  std::shared_ptr<AudioReceiveStream> audioReceiveStream() const;
  // The sender's SSRC as the remote description names it; 0 when not given.
  uint32_t remoteSsrc() const;

  // Sender "active" (the first encoding): a valve in front of the encoder.
  // Remembered when no source is attached yet.
  void setSenderActive(bool active);
  bool senderActive() const;
  // False without an attached source.
  bool setSenderBitrate(int bitsPerSecond);
  bool hasSource() const;
  // Frames the attached source has encoded so far (0 without one).
  uint64_t framesEncoded() const;
  // RTP packets and bytes the attached sources have sent on this m-line.
  uint64_t packetsSent() const;
  uint64_t bytesSent() const;
  // The attached source's figures; the stream's counts include the sources
  // attached here before it.
  SendStats sendStats() const;
  // The SSRC the attached source is sent with (0 without one).
  uint32_t localSsrc() const;
  // Every source attached here is sent as one RTP stream (same SSRC and
  // timestamp base, sequence numbers going on), so a new source continues
  // the stream the receiver knows.
  uint32_t sendSsrc() const { return sendSsrc_; }
  uint32_t sendTimestampOffset() const { return sendTimestampOffset_; }
  int nextSendSeqnum() const;
  // The payload type a source is sent with: the first preferred codec's.
  std::string sendCodec() const;
  int sendPayloadType() const;
  std::string sendProfileLevelId() const;

  GstWebRTCRTPTransceiver* gst() const { return transceiver_; }
  GstPad* sinkPad() const { return sinkPad_; }

  // Used by the layer.
  void setReceiveStreams(std::shared_ptr<VideoReceiveStream> video, std::shared_ptr<AudioReceiveStream> audio);
  void setRemoteSsrc(uint32_t ssrc);
  // Whether both descriptions give this m-line generic NACK feedback.
  void setNackNegotiated(bool negotiated);
  bool nackNegotiated() const;
  // Whether this m-line negotiated rtx: without, NACKed packets go again on the media SSRC.
  void setRtxNegotiated(bool negotiated);
  bool rtxNegotiated() const;
  void setSender(std::unique_ptr<MediaSender> sender);
  void stopReceiving();

 private:
  GstWebRTCRTPTransceiver* transceiver_;
  const MediaKind kind_;
  GstPad* sinkPad_;
  const uint32_t sendSsrc_;
  const uint32_t sendTimestampOffset_;
  int nextSeqnum_ = -1;
  uint64_t packetsBefore_ = 0;  // of sources attached earlier
  uint64_t bytesBefore_ = 0;
  SendStats streamBefore_;
  mutable std::mutex mutex_;
  std::vector<RtpCodec> codecs_;
  std::shared_ptr<VideoReceiveStream> video_;
  std::shared_ptr<AudioReceiveStream> audio_;
  uint32_t remoteSsrc_ = 0;
  bool nackNegotiated_ = false;
  bool rtxNegotiated_ = false;
  bool active_ = true;
  std::unique_ptr<MediaSender> sender_;
};

}  // namespace rtc
