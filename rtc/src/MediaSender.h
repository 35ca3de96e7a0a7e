#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AppsrcAudioFeed.h"
#include "VideoSendCounters.h"
#include "rtc/AudioFrameSource.h"
#include "rtc/MediaSource.h"
#include "rtc/RtcTypes.h"
#include "rtc/SendStats.h"

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;

namespace rtc {

// What a new source on an m-line keeps of the one before it, so the receiver
// sees one RTP stream: the same SSRC and timestamp base, sequence numbers
// that go on. seqnumOffset -1 lets the payloader choose.
struct SendContinuity {
  uint32_t ssrc = 0;
  uint32_t timestampOffset = 0;
  int seqnumOffset = -1;
};

// One local source sent on one transceiver: source (a test picture, a camera,
// pushed PCM or a test tone) → valve ("active") →
// encoder (with its bitrate) → payloader → a sink pad of webrtcbin, in a bin
// of its own so it can come and go after negotiation.
class MediaSender {
 public:
  // webrtcPad: the transceiver's sink pad of webrtcbin (kept by the transceiver).
  static std::unique_ptr<MediaSender> video(GstElement* pipeline, GstPad* webrtcPad,
                                            const std::string& codec, int payloadType,
                                            const std::string& profileLevelId,
                                            const SendContinuity& continuity,
                                            const VideoSourceConfig& config,
                                            bool active, RtcError* error);
  static std::unique_ptr<MediaSender> audio(GstElement* pipeline, GstPad* webrtcPad, int payloadType,
                                            const SendContinuity& continuity,
                                            const AudioSourceConfig& config, bool active,
                                            RtcError* error);
  ~MediaSender();  // detaches
  // Leaves webrtcbin and stops: nothing is sent after it returns.
  void detach();

  void setActive(bool active);
  bool setBitrate(int bitsPerSecond);
  int bitrate() const { return bitrate_; }
  // Frames (or audio packets) out of the encoder, which webrtcbin does not count.
  uint64_t framesEncoded() const;
  // The source's and the encoder's figures (a video sender's; an audio
  // sender counts only its encoded packets).
  SendStats stats() const;
  // RTP packets and their bytes out of the payloader (before SRTP).
  uint64_t packetsSent() const { return packetsSent_.load(); }
  uint64_t bytesSent() const { return bytesSent_.load(); }
  // The SSRC the payloader sends with; 0 before the first caps.
  uint32_t ssrc() const;
  // The sequence number the next source should start with: one past the last
  // packet sent (after detach(), the last one that left), else the offset
  // this one was given.
  int nextSeqnum() const;

 private:
  MediaSender(GstElement* pipeline, GstPad* webrtcPad) : pipeline_(pipeline), webrtcPad_(webrtcPad) {}
  // payloader: counted and read; last: the element that links to webrtcbin.
  RtcError attach(GstElement* payloader, GstElement* last, const SendContinuity& continuity);
  void notePackets(GstPadProbeInfo* info);
  // Probes on the source's output and the encoder's input that count frames and sizes.
  void watchSource(GstElement* source);

  GstElement* pipeline_;
  GstPad* webrtcPad_;
  GstElement* bin_ = nullptr;
  GstElement* valve_ = nullptr;
  GstElement* encoder_ = nullptr;
  GstElement* payloader_ = nullptr;
  std::string encoderName_;
  int bitrate_ = 0;
  bool linked_ = false;
  bool video_ = false;
  VideoSendCounters counters_;
  // The payloader's streaming thread only.
  bool anyFrameSent_ = false;
  uint32_t lastFrameTimestamp_ = 0;
  std::atomic<uint64_t> packetsSent_{0};
  std::atomic<uint64_t> bytesSent_{0};
  std::atomic<int> lastSeqnum_{-1};
  int seqnumOffset_ = -1;
  std::unique_ptr<AppsrcAudioFeed> feed_;  // pushed audio into the appsrc
  std::shared_ptr<AudioFrameSource> pushed_;
};

}  // namespace rtc
