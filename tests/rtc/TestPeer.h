#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/PeerConnectionFactory.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {

// Waits on a condition guarded by one mutex, for tests.
class Waiter {
 public:
  template <class F>
  bool waitFor(F condition, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), condition);
  }
  template <class F>
  void update(F change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Records what one data channel reports.
class ChannelRecorder : public DataChannelObserver {
 public:
  explicit ChannelRecorder(std::shared_ptr<DataChannel> channel);
  ~ChannelRecorder() override;
  void onStateChange() override;
  void onMessage(const DataBuffer& buffer) override;
  void onBufferedAmountChange(uint64_t sent) override;
  uint64_t bytesReportedSent();

  bool waitState(DataChannelState state, int ms = 10000);
  bool waitMessages(size_t count, int ms = 10000);
  std::vector<DataBuffer> messages();
  std::vector<DataChannelState> states();
  const std::shared_ptr<DataChannel>& channel() const { return channel_; }
  bool callbacksOnSignalingThread();

 private:
  std::shared_ptr<DataChannel> channel_;
  Waiter waiter_;
  std::vector<DataBuffer> messages_;
  std::vector<DataChannelState> states_;
  bool offThread_ = false;
  uint64_t reportedSent_ = 0;
};

// True when the caller runs on a factory's signalling thread.
bool onSignalingThread();

// One peer connection whose observer records states and forwards its
// candidates to a partner (trickle), for loopback tests in one process.
class TestPeer : public PeerConnectionObserver {
  // What the connection tells, passed on to the peer's own handlers except
  // negotiation-needed: webrtcbin asks for it as soon as a connection is
  // made, on the signalling thread, while a peer derived from this one is
  // still being constructed; test peers negotiate when the test says.
  class Relay : public PeerConnectionObserver {
   public:
    explicit Relay(TestPeer& peer) : peer_(peer) {}
    void onSignalingChange(SignalingState state) override { peer_.onSignalingChange(state); }
    void onIceConnectionChange(IceConnectionState state) override { peer_.onIceConnectionChange(state); }
    void onConnectionChange(PeerConnectionState state) override { peer_.onConnectionChange(state); }
    void onIceGatheringChange(IceGatheringState state) override { peer_.onIceGatheringChange(state); }
    void onIceCandidate(const IceCandidate& candidate) override { peer_.onIceCandidate(candidate); }
    void onDataChannel(std::shared_ptr<DataChannel> channel) override { peer_.onDataChannel(std::move(channel)); }
    void onTrack(std::shared_ptr<RtpTransceiver> transceiver) override { peer_.onTrack(std::move(transceiver)); }
    void onError(const RtcError& error) override { peer_.onError(error); }

   private:
    TestPeer& peer_;
  };
  Relay relay_{*this};

 public:
  TestPeer(PeerConnectionFactory& factory, Configuration config = {});
  ~TestPeer() override;

  void onSignalingChange(SignalingState state) override;
  void onIceConnectionChange(IceConnectionState state) override;
  void onConnectionChange(PeerConnectionState state) override;
  void onIceGatheringChange(IceGatheringState state) override;
  void onIceCandidate(const IceCandidate& candidate) override;
  void onDataChannel(std::shared_ptr<DataChannel> channel) override;
  void onTrack(std::shared_ptr<RtpTransceiver> transceiver) override;

  // Offer from this peer, answer from the other, candidates trickled.
  static bool negotiate(TestPeer& offerer, TestPeer& answerer);
  // Same, but each side waits for gathering and sends one full description.
  static bool negotiateWithoutTrickle(TestPeer& offerer, TestPeer& answerer);

  bool waitConnected(int ms = 10000);
  bool waitGatheringComplete(int ms = 10000);
  std::shared_ptr<DataChannel> waitRemoteChannel(int ms = 10000);
  // The first `count` channels the remote side opened (fewer when they do not come).
  std::vector<std::shared_ptr<DataChannel>> waitRemoteChannels(size_t count, int ms = 10000);
  // The first reported track that has a video receive stream.
  std::shared_ptr<VideoReceiveStream> waitVideoStream(int ms = 5000);
  std::vector<std::shared_ptr<RtpTransceiver>> tracks();
  std::vector<SignalingState> signalingStates();
  PeerConnectionState lastConnectionState();

  // Whether every observer callback so far ran on a signalling thread.
  bool callbacksOnSignalingThread();

  std::shared_ptr<PeerConnection> pc;
  // Set by the test thread, read by candidate callbacks on the signalling thread.
  std::atomic<TestPeer*> partner{nullptr};
  std::atomic<bool> trickle{true};

 private:
  void noteThread();
  Waiter waiter_;
  bool offThread_ = false;
  std::vector<SignalingState> signaling_;
  PeerConnectionState connection_ = PeerConnectionState::kNew;
  IceGatheringState gathering_ = IceGatheringState::kNew;
  std::vector<std::shared_ptr<DataChannel>> remoteChannels_;
  std::vector<std::shared_ptr<RtpTransceiver>> tracks_;
};

// One description step, waited for (at most 10 s): false when it failed.
bool createDescription(PeerConnection& pc, bool offer, SessionDescription* out);
bool applyDescription(PeerConnection& pc, bool local, const SessionDescription& desc);

// The connection's statistics, waited for; null when they do not come within 10 s.
std::shared_ptr<const StatsReport> statsReport(PeerConnection& pc);
// Every object of the report on stderr, one a line.
void print(const StatsReport& report);

// The packets the peer's inbound-rtp objects of this kind ("audio", "video") count.
double inboundRtpPackets(TestPeer& peer, const std::string& kind);

// A factory for tests; gathers on 127.0.0.1 unless the environment says otherwise.
std::unique_ptr<PeerConnectionFactory> makeTestFactory(const std::string& name = "test");

}  // namespace rtc::test
