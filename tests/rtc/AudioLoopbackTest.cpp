/*
 * Sends Opus audio between two peers in one process and checks that it arrives and that the
 * controls on both sides work. The first test lets the library make a tone; the second pushes PCM
 * through an `AudioFrameSource` and follows the sender's packet count while pushing runs, changes
 * format and stops. Both negotiate before expecting packets and use generous waits, since the
 * audio runs in real time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "ProcessCounters.h"
#include "TestPeer.h"
#include "rtc/AudioFrameSource.h"
#include "rtc/AudioReceiveStream.h"

namespace rtc::test {
namespace {

// Pushes 10 ms frames of a 440 Hz tone in real time, as a recording thread does.
class TonePusher {
 public:
  // Only a reference is kept, so the source must outlive the pusher.
  TonePusher(AudioFrameSource& source, int rate, int channels) : source_(source), rate_(rate), channels_(channels) {}
  void run(std::chrono::milliseconds length) {
    // Ten milliseconds are a hundredth of the rate: 480 frames at 48000 Hz, 160 at 16000 Hz.
    const size_t frames = static_cast<size_t>(rate_ / 100);
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels_));
    auto next = std::chrono::steady_clock::now();
    // The loop counts planned times, not elapsed ones, so 1000 ms always means 100 pushes.
    // Sleeping until a fixed time also keeps one late push from delaying the whole schedule.
    for (auto end = next + length; next < end; next += std::chrono::milliseconds(10)) {
      // The phase advances once per frame and carries over between pushes, so the tone has no jump
      // at a 10 ms border; the channels of a frame get the same sample.
      for (size_t i = 0; i < frames; ++i, ++phase_)
        for (int c = 0; c < channels_; ++c)
          pcm[i * channels_ + c] = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 440 * phase_ / rate_));
      source_.pushFrames(pcm.data(), frames, rate_, channels_);
      std::this_thread::sleep_until(next);
    }
  }

 private:
  AudioFrameSource& source_;
  const int rate_;
  const int channels_;
  uint64_t phase_ = 0;
};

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
    // The receiving stream may appear only some time after negotiation, so this polls for up to
    // 500 × 10 ms, about 5 s.
    for (const auto& t : receiver.tracks()) stream = t->audioReceiveStream();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stream);
  auto first = std::make_shared<std::promise<bool>>();
  // The observer shares ownership of the promise, which keeps it valid if the test leaves early.
  // It must run only once, since setting a promise twice throws.
  stream->setFirstPacketObserver([first] { first->set_value(onSignalingThread()); });
  auto reported = first->get_future();
  ASSERT_EQ(reported.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(reported.get()) << "reported on the signalling thread";
  EXPECT_DOUBLE_EQ(stream->volume(), 1.0);
  stream->setVolume(0.25);
  EXPECT_DOUBLE_EQ(stream->volume(), 0.25);
  stream->setVolume(42);
  // Volumes are limited to 10, so 42 is stored as 10.
  EXPECT_DOUBLE_EQ(stream->volume(), 10.0);
  stream->setMuted(true);
  EXPECT_TRUE(stream->muted());

  // The sender's valve closes and opens again without breaking the stream.
  audio->setSenderActive(false);
  EXPECT_FALSE(audio->senderActive());
  audio->setSenderActive(true);
  EXPECT_TRUE(audio->setSenderBitrate(24000));

  double received = 0;
  EXPECT_TRUE(orvo::test::waitUntil([&] { return (received = inboundRtpPackets(receiver, "audio")) > 10; }))
      << received;

  sender.pc->detachSource(audio);
  EXPECT_FALSE(audio->hasSource());
}

TEST(AudioLoopbackTest, PushedPcmIsSentOnlyWhilePushedAndSurvivesAFormatChange) {
  auto factory = makeTestFactory();
  auto receivers = makeTestFactory("receivers");
  TestPeer sender(*factory), receiver(*receivers);
  auto audio = sender.pc->addTransceiver(MediaKind::kAudio, {Direction::kSendOnly, {}});
  ASSERT_TRUE(audio);
  EXPECT_FALSE(sender.pc->attachAudioSource(audio, {}).ok()) << "neither pushed audio nor a tone";
  EXPECT_FALSE(audio->hasSource());

  auto source = std::make_shared<AudioFrameSource>();
  const int16_t silence[2 * 480] = {};
  // Bad arguments are refused with false. A valid push with nothing attached returns true all the
  // same, but its frames are not counted as delivered.
  EXPECT_FALSE(source->pushFrames(silence, 0, 48000, 1)) << "no frames";
  EXPECT_FALSE(source->pushFrames(silence, 480, 48000, 0)) << "no channels";
  EXPECT_FALSE(source->pushFrames(nullptr, 480, 48000, 1));
  EXPECT_TRUE(source->pushFrames(silence, 480, 48000, 1));
  EXPECT_EQ(source->framesDelivered(), 0u) << "nothing attached: dropped";

  AudioSourceConfig pushed;
  pushed.source = source;
  RtcError attached = sender.pc->attachAudioSource(audio, pushed);
  ASSERT_TRUE(attached.ok()) << attached.message;
  EXPECT_EQ(source->sinkCount(), 1u);
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  ASSERT_TRUE(sender.waitConnected(20000));

  // Nothing pushed, nothing encoded or sent, though the path is up.
  EXPECT_EQ(audio->framesEncoded(), 0u);
  EXPECT_EQ(audio->packetsSent(), 0u);

  // The pushes run in real time; a loaded machine sends them late, never fewer.
  using orvo::test::waitUntil;
  TonePusher(*source, 48000, 1).run(std::chrono::milliseconds(1000));
  EXPECT_TRUE(waitUntil([&] { return audio->packetsSent() > 20u; })) << audio->packetsSent();
  const uint64_t sentMono = audio->packetsSent();
  // This changes the rate and the channel count on the same source, without attaching or
  // negotiating again.
  TonePusher(*source, 16000, 2).run(std::chrono::milliseconds(1000));
  EXPECT_TRUE(waitUntil([&] { return audio->packetsSent() > sentMono + 20; }))
      << "goes on after the rate and channels change: " << sentMono << " then " << audio->packetsSent();
  // The first run pushes 100 × 480 = 48000 frames, so a higher count needs frames of the second
  // format as well.
  EXPECT_GT(source->framesDelivered(), 48000u);

  double received = 0;
  EXPECT_TRUE(waitUntil([&] { return (received = inboundRtpPackets(receiver, "audio")) > 40; }))
      << "opus from pushed PCM reaches the remote peer: " << received;

  // Once pushing stops, sending stops: what was pushed drains, then nothing more.
  uint64_t settled = audio->packetsSent();
  // The count is settled once it stays the same for 200 ms; each try compares it with the one
  // before.
  EXPECT_TRUE(waitUntil([&] {
    uint64_t before = settled;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    settled = audio->packetsSent();
    return settled == before;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Two more packets are allowed for anything still on its way when the count seemed settled.
  EXPECT_LE(audio->packetsSent(), settled + 2);

  sender.pc->detachSource(audio);
  EXPECT_EQ(source->sinkCount(), 0u) << "a detached sender gets no more pushes";
  // Detaching ends the delivery but not the source, which still accepts pushes.
  EXPECT_TRUE(source->pushFrames(silence, 480, 48000, 1));
}

}  // namespace
}  // namespace rtc::test
