#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestPeer.h"
#include "core/media/video_frame_observer.h"
#include "core/datachannel/data_channel_mgr.h"
#include "core/peer/peer_connection_client.h"
#include "core/peer/peer_connection_observer.h"

namespace velksdk::test {

// The emulator's media answerer reached as the session reaches it: the offer
// in a client session, POSTed to /play (or /group/play for several instances),
// the answer out of the reply's server session. Empty on failure (error says why).
std::string AnswerThroughAccess(const std::string& offer, const std::vector<std::string>& instances,
                                std::string* error);

// The session core's side of a client, recording what reaches it.
class RecordingPeerObserver : public PeerConnectionObserver {
 public:
  void OnLocalDescription(rtc::SdpType type, const std::string& sdp) override;
  void OnRemoteDescription() override { Add("remote description"); }
  void OnIceConnected() override { Add("ice connected"); }
  void OnIceDisconnected() override { Add("ice disconnected"); }
  void OnIceFailed() override { Add("ice failed"); }
  void OnPeerFailed() override { Add("peer failed"); }
  void OnPeerConnected() override { Add("peer connected"); }
  void OnPeerDisconnected() override { Add("peer disconnected"); }
  void OnSetSdpFailed(const std::string& reason) override { Add("sdp failed: " + reason); }
  void ReportPeerEvent(const std::string& text) override { Add("event: " + text); }
  void OnFirstFrameRendered(const std::string& id, int w, int h) override;
  void OnFirstAudioPacketReceived() override { Add("first audio packet"); }
  void OnFirstVideoPacketReceived(const std::string& id) override { Add("first video packet " + id); }
  void OnSwitchFirstFrame(const std::string& id, uint32_t ssrc) override;
  void OnSsrcMapped(const std::string& id, uint32_t ssrc) override;

  bool WaitFor(const std::string& prefix, int ms = 10000);
  int Count(const std::string& prefix);
  std::vector<std::string> Events();
  std::string Offer();

 private:
  void Add(const std::string& event);
  int CountLocked(const std::string& prefix) const;

  rtc::test::Waiter waiter_;
  std::vector<std::string> events_;
  std::string offer_;
};

// Counts the frames of each instance.
class CountingFrameObserver : public VideoFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame& frame, std::string streamId, int index) override;
  int Frames(const std::string& instance);
  bool WaitFrames(const std::string& instance, int count, int ms = 15000);

 private:
  rtc::test::Waiter waiter_;
  std::vector<std::string> frames_;
};

class ChannelsOpened : public IDataChannelMgrObserver {
 public:
  void OnPushMessage(const std::string&, Json::Value&, const std::string&) override {}
  void OnAllDataChannelsOpened() override {
    waiter.update([&] { ++opened; });
  }
  bool Wait(int ms = 10000) {
    return waiter.waitFor([&] { return opened > 0; }, ms);
  }
  rtc::test::Waiter waiter;
  int opened = 0;
};

// One session's connection attempt as the session core drives it: client,
// default channels, receivers, offer, access, answer.
struct Attempt {
  Attempt(const std::string& sessionId, const PeerConnectionConfig& config);
  ~Attempt();

  // Everything up to the offer.
  bool Offer(int instances);
  // The offer through the access service; the answer applied.
  bool Answer(const std::vector<std::string>& instances, std::string* error);
  // Offer, answer, connected, default channels open.
  bool Connect(const std::vector<std::string>& instances, std::string* error);
  void Close();

  std::shared_ptr<RecordingPeerObserver> observer;
  std::shared_ptr<ChannelsOpened> opened;
  std::shared_ptr<PeerConnectionClient> client;
  std::shared_ptr<DataChannelMgr> channels;
  rtc::TaskThread worker;
};

}  // namespace velksdk::test
