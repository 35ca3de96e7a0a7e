#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtc/EncodedFrame.h"
#include "rtc/VideoDecoder.h"
#include "rtc/VideoFrame.h"

namespace rtc {

class TaskThread;

struct VideoReceiveStats {
  uint64_t framesReceived = 0;
  uint64_t framesDecoded = 0;
  uint64_t framesDropped = 0;
  uint64_t decodeErrors = 0;  // units that gave no picture, or a damaged one (also dropped)
  // Units that lost packets for good (never received) and the whole deltas
  // after them until a key frame (received, and dropped): the network's loss.
  uint64_t framesLostToNetwork = 0;
  uint64_t keyFramesDecoded = 0;
  uint64_t bytesReceived = 0;  // payload of the access units
  double totalDecodeTimeSec = 0;
  double framesPerSecond = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  uint64_t freezeCount = 0;
  double totalFreezesDurationSec = 0;
  uint64_t pauseCount = 0;
  double totalPausesDurationSec = 0;
  uint64_t keyFrameRequests = 0;
  uint64_t packetsLost = 0;  // gaps in the RTP sequence out of the jitter buffer
  uint64_t retransmittedPacketsReceived = 0;  // of those out of the jitter buffer
  uint64_t retransmittedBytesReceived = 0;    // their payload
};

// The receive side of one video m-line: a queue of access units, waiting for
// a key frame, decoding on a shared decode thread, and handing I420 frames to
// the sinks there. Access units may come from any thread.
class VideoReceiveStream : public std::enable_shared_from_this<VideoReceiveStream> {
 public:
  static constexpr size_t kMaxQueued = 60;
  static constexpr int64_t kPauseUs = 5'000'000;
  // While a key frame is awaited the request is repeated: first after this,
  // then once a key-frame wait, until one decodes.
  static constexpr int64_t kFirstKeyFrameRetryUs = 300'000;
  static constexpr int64_t kDefaultKeyFrameWaitUs = 1'000'000;
  // No picture decoded for this long while frames are expected: the stream
  // is starved and asks for a key frame.
  static constexpr int64_t kDefaultFrameWaitUs = 3'000'000;

  // decoders: makes the stream's decoder; empty for VideoDecoderFactory::create.
  VideoReceiveStream(std::string codec, std::string mid, std::shared_ptr<TaskThread> decodeThread,
                     VideoDecoderMaker decoders = {});
  ~VideoReceiveStream();

  const std::string& codec() const { return codec_; }
  const std::string& mid() const { return mid_; }
  uint32_t remoteSsrc() const;
  void setRemoteSsrc(uint32_t ssrc);

  // Sinks may be added and removed at any time, also from a sink's onFrame;
  // after removeSink returns the sink gets no more frames. These two, and the
  // encoded dump, first-packet observer and clock setters, block until the
  // decode thread has taken them.
  void addOrUpdateSink(VideoSink* sink);
  void removeSink(VideoSink* sink);
  // Called with each access unit on the decode thread before it is decoded.
  void setEncodedDump(std::function<void(const EncodedFrame&)> dump);
  // Called once, on the decode thread, when the first access unit arrives
  // (before any key-frame wait).
  void setFirstPacketObserver(std::function<void()> observer);
  // How a key frame is asked of the sender (an RTCP PLI), set by the pipeline.
  void setKeyFrameRequester(std::function<void()> request);
  // Called once, on the decode thread, when the first key frame has decoded; may be set from any thread.
  void setFirstKeyFrameObserver(std::function<void()> observer);
  // The clock of the freeze and rate statistics (microseconds, steady).
  void setClock(std::function<int64_t()> nowUs);
  // How long the stream waits for a key frame (also the interval of the
  // repeated requests) and for any other picture before it counts as
  // starved and asks for a key frame.
  void setFrameWaits(int64_t keyFrameWaitUs, int64_t frameWaitUs);
  // false: a starved stream, or one that lost packets, stays silent; key
  // frames are still asked for after a decode failure.
  void setKeyFrameRequestWhenStarved(bool request);

  // Drops every queued unit and waits for the next key frame; asks for one
  // when requestKeyFrame. The stream goes on receiving.
  void clearBufferAndRequestKeyFrame(bool requestKeyFrame);
  void requestKeyFrame();

  void onAccessUnit(EncodedFrame frame);
  // Every RTP packet the jitter buffer lets through, in order; a new sender
  // (another pad) starts a new sequence. Gives the packets lost just before
  // this one (lost for good: the jitter buffer gave up on them).
  uint32_t onRtpSequence(uint16_t sequence);
  // A retransmitted packet (restored from rtx) that filled a gap, with its payload size.
  void onRetransmission(size_t payloadBytes);
  void restartSequence();
  // As of now: a freeze or pause still going on counts, and the rate falls
  // while no picture comes.
  VideoReceiveStats stats() const;
  // No more decoding; queued units are dropped.
  void stop();

 private:
  struct State;
  void drain();
  void decodeOne(const EncodedFrame& frame);
  void countFrame();
  // Counts a unit dropped while a key frame is awaited (unless counted
  // already) and asks again when the retry is due.
  void dropAwaitingKeyFrame(int64_t nowUs, bool count);
  void armStarvationCheck(int64_t nowUs);
  bool startsRequests() const;
  void checkStarvation();
  int64_t now() const;

  const std::string codec_;
  const std::string mid_;
  std::shared_ptr<TaskThread> decodeThread_;
  const VideoDecoderMaker decoders_;
  const std::unique_ptr<State> state_;
};

}  // namespace rtc
