#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "TestPeer.h"
#include "rtc/AudioReceiveStream.h"

namespace rtc::test {
namespace {

// Opus from a test tone plays on the default output, or into nothing where
// this machine has no sound server; either way packets arrive and the
// controls work.
TEST(AudioLoopbackTest, OpusArrivesAndVolumeAndMuteApply) {
  auto factory = makeTestFactory();
  TestPeer sender(*factory), receiver(*factory);
  auto audio = sender.pc->addTransceiver(MediaKind::kAudio, {Direction::kSendOnly, {}});
  ASSERT_TRUE(audio);
  AudioSourceConfig tone;
  tone.testTone = true;
  RtcError attached = sender.pc->attachAudioSource(audio, tone);
  ASSERT_TRUE(attached.ok()) << attached.message;
  EXPECT_FALSE(sender.pc->attachVideoSource(audio, {}).ok()) << "video on an audio m-line";

  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  std::shared_ptr<AudioReceiveStream> stream;
  for (int i = 0; i < 500 && !stream; ++i) {
    for (const auto& t : receiver.tracks()) stream = t->audioReceiveStream();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stream);
  auto first = std::make_shared<std::promise<bool>>();
  stream->setFirstPacketObserver([first] { first->set_value(onSignalingThread()); });
  auto reported = first->get_future();
  ASSERT_EQ(reported.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(reported.get()) << "reported on the signalling thread";
  EXPECT_DOUBLE_EQ(stream->volume(), 1.0);
  stream->setVolume(0.25);
  EXPECT_DOUBLE_EQ(stream->volume(), 0.25);
  stream->setVolume(42);
  EXPECT_DOUBLE_EQ(stream->volume(), 10.0);
  stream->setMuted(true);
  EXPECT_TRUE(stream->muted());

  // The sender's valve closes and opens again without breaking the stream.
  audio->setSenderActive(false);
  EXPECT_FALSE(audio->senderActive());
  audio->setSenderActive(true);
  EXPECT_TRUE(audio->setSenderBitrate(24000));

  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  auto done = std::make_shared<std::promise<std::shared_ptr<const StatsReport>>>();
  receiver.pc->getStats([done](std::shared_ptr<const StatsReport> r) { done->set_value(r); });
  auto report = done->get_future().get();
  double packets = 0;
  for (const Stats* s : report->ofType("inbound-rtp"))
    if (s->text("kind") == std::string("audio")) packets += s->number("packetsReceived").value_or(0);
  EXPECT_GT(packets, 10);

  sender.pc->detachSource(audio);
  EXPECT_FALSE(audio->hasSource());
}

}  // namespace
}  // namespace rtc::test
