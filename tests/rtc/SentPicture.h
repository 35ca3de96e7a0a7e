#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "FrameCounter.h"
#include "TestPeer.h"
#include "rtc/StatsReport.h"

namespace rtc::test {

// The one object of that type in the report (null when there is not exactly one).
inline const Stats* only(const StatsReport& report, const std::string& type) {
  auto found = report.ofType(type);
  return found.size() == 1 ? found.front() : nullptr;
}

// A member as a number; -1 when it or its object is absent.
inline double member(const Stats* stats, const char* name) {
  return stats ? stats->number(name).value_or(-1) : -1;
}

// One sender of a test picture of known size and rate (the layer's own send
// chain from videotestsrc) and one receiver, connected on loopback.
class SentPicture {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWidth = 640, kHeight = 360, kFps = 30;
  // How long a loaded machine may take to encode and deliver what is waited for.
  static constexpr int kPatienceMs = 60000;

  // codec "H264" or "VP8"; rtx: retransmission negotiated, so the receiver
  // asks for what it lost.
  SentPicture(const std::string& codec, const std::string& encoder, bool rtx = false);
  ~SentPicture();
  bool ready() const { return stream != nullptr; }

  // Frames the test picture has made (it numbers them).
  uint64_t sourceMade() const { return made_.load(); }
  // Frames that went into webrtcbin: the RTP timestamps of the packets that reached it.
  uint64_t framesHandedOver() const { return handedOver_.load(); }
  // The receiver asks for a key frame: a FIR as its receive stream asks, or a PLI.
  bool askForKeyFrame(bool fullIntraRequest);
  // Stops feeding the encoder and waits until the sender's and the
  // receiver's counts stand still and no frame was encoded for a second.
  struct Settled {
    std::shared_ptr<const StatsReport> sent, received;
  };
  Settled stopAndSettle();
  // The sender's outbound-rtp member, once it satisfies the condition (else its last value).
  template <class F>
  double waitOutbound(const char* name, F condition) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    double value = -1;
    while (Clock::now() < deadline) {
      auto report = statsReport(*sender.pc);
      value = member(report ? only(*report, "outbound-rtp") : nullptr, name);
      if (condition(value)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return value;
  }
  // An element of a peer's pipeline (a reference to unref), found by its factory.
  static GstElement* element(TestPeer& peer, const std::string& factory);

  std::unique_ptr<PeerConnectionFactory> factory;  // outlives the peers
  TestPeer sender, receiver;
  std::shared_ptr<RtpTransceiver> video;
  Clock::time_point attachedAt;
  std::shared_ptr<VideoReceiveStream> stream;
  FrameCounter frames;

 private:
  static GstPadProbeReturn onSourceFrame(GstPad*, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn onPackets(GstPad*, GstPadProbeInfo* info, gpointer self);
  void notePacket(GstBuffer* packet);

  std::string codec_;
  std::atomic<uint64_t> made_{0};
  std::atomic<uint64_t> handedOver_{0};
  uint32_t lastTimestamp_ = 0;  // the sender's streaming thread only
};

}  // namespace rtc::test
