#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPeer.h"
#include "core/media/video_track_manager.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

namespace velksdk::test {
namespace {

class Host : public IVideoTrackHost {
 public:
  Host(std::shared_ptr<rtc::PeerConnection> pc, rtc::TaskThread* signaling)
      : pc_(std::move(pc)), signaling_(signaling) {}
  std::shared_ptr<rtc::PeerConnection> GetPeerConnection() const override { return pc_; }
  bool LiteStreams() const override { return true; }
  std::vector<SdpVideoFormat> ReceiveVideoFormats() const override {
    return {SdpVideoFormat("H264", {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}})};
  }
  const VideoEncoderFactory* CameraEncoderFactory() const override { return nullptr; }
  rtc::TaskThread* SignalingThread() const override { return signaling_; }
  rtc::TaskThread* WorkerThread() const override { return signaling_; }

 private:
  std::shared_ptr<rtc::PeerConnection> pc_;
  rtc::TaskThread* signaling_;
};

// What the session is told: every SSRC binding, in order.
class MappedLog : public VideoTrackManager::SsrcMappedObserver {
 public:
  void OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mapped_.push_back(std::to_string(ssrc) + "->" + instanceId);
  }
  std::vector<std::string> Mapped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mapped_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> mapped_;
};

class Silent : public rtc::PeerConnectionObserver {};

// The layer gives a receiver its stream only when the stream's media flows, maybe after the session
// switched it. The receivers are bound once the answer is applied, and the media arriving later
// feeds the sink the switch left, under the instance the switch gave it.
TEST(VelkVideoTrackBindingTest, ReceiversAreBoundAtTheAnswerAndKeepTheirSwitchesWhenTheirMediaComes) {
  auto factory = rtc::test::makeTestFactory("binding");
  Silent silent;
  auto pc = factory->createPeerConnection({}, &silent);
  ASSERT_TRUE(pc);
  Host host(pc, &factory->signalingThread());
  MappedLog log;
  auto decode = std::make_shared<rtc::TaskThread>("binding-decode");
  decode->start();
  {
    VideoTrackManager manager("binding", &host);
    ASSERT_TRUE(manager.Initialize());
    ASSERT_TRUE(manager.SetupTransceivers(2));
    manager.SetSsrcMappedObserver(&log);
    const auto receivers = pc->transceivers();
    ASSERT_EQ(receivers.size(), 2u);
    // What the applied answer tells the layer.
    receivers[0]->setRemoteSsrc(111);
    receivers[1]->setRemoteSsrc(222);
    manager.SetSsrcMap({{111, "BP0011"}, {222, "BP0001"}});

    manager.BindAnsweredTracks();
    EXPECT_EQ(log.Mapped(), (std::vector<std::string>{"111->BP0011", "222->BP0001"}));
    const auto first = manager.SinkForSsrc(111);
    const auto second = manager.SinkForSsrc(222);
    ASSERT_TRUE(first && second) << "a receiver was not bound before its media";
    // Switches before any media: 111 now shows BP0007, 222 waits for its answer.
    manager.MarkSsrcInvalid(111);
    EXPECT_TRUE(manager.UpdateInstanceIdBySsrc(111, "BP0007"));
    manager.MarkSsrcInvalid(222);

    for (const auto& receiver : receivers) {
      receiver->setReceiveStreams(std::make_shared<rtc::VideoReceiveStream>("H264", receiver->mid().value_or(""), decode),
                                  nullptr);
      manager.HandleAddTrack(receiver);
    }
    EXPECT_EQ(manager.SinkForSsrc(111), first) << "the arriving media replaced the sink of ssrc 111";
    EXPECT_EQ(manager.SinkForSsrc(222), second) << "the arriving media replaced the sink of ssrc 222";
    EXPECT_EQ(first->InstanceId(), "BP0007");
    EXPECT_TRUE(first->IsValid());
    EXPECT_FALSE(second->IsValid()) << "the stream of an unanswered switch shows frames";
    EXPECT_EQ(log.Mapped().size(), 2u) << "the arriving media told the session again of a stream it had switched";
    manager.Cleanup();
  }
  pc->close();
  decode->stop();
}

}  // namespace
}  // namespace velksdk::test
