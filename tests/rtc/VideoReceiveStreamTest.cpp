#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

#include "FrameCounter.h"
#include "Vp8TestEncoder.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

class VideoReceiveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(encoder.ok());
    decodeThread->start();
    stream = std::make_shared<VideoReceiveStream>("VP8", "1", decodeThread);
    stream->setClock([this] { return clockUs.load(); });
    stream->setKeyFrameRequester([this] { ++requests; });
    stream->addOrUpdateSink(&frames);
  }
  void TearDown() override { stream->removeSink(&frames); }
  // Feeds frames 33 ms apart and waits until the decode thread has them all.
  void feed(const EncodedFrame& frame, int64_t stepUs = 33'333) {
    clockUs += stepUs;
    stream->onAccessUnit(frame);
    decodeThread->blockingCall([] {});
  }

  Vp8TestEncoder encoder;
  std::shared_ptr<TaskThread> decodeThread = TaskThread::create("decode");
  std::shared_ptr<VideoReceiveStream> stream;
  FrameCounter frames;
  std::atomic<int64_t> clockUs{1'000'000};
  std::atomic<int> requests{0};
};

TEST_F(VideoReceiveStreamTest, WaitsForAKeyFrameThenDecodesEveryFrame) {
  int firstPackets = 0;
  stream->setFirstPacketObserver([&] { ++firstPackets; });
  // A delta of another stream comes first: this stream's own deltas each
  // refer to the one before, so none may be left out.
  Vp8TestEncoder before;
  before.next(true);
  EncodedFrame delta = before.next(false);
  EncodedFrame key = encoder.next(true);
  ASSERT_TRUE(key.keyFrame);
  ASSERT_FALSE(delta.keyFrame);
  feed(delta);  // nothing to decode against yet
  EXPECT_EQ(frames.count(), 0);
  EXPECT_EQ(firstPackets, 1) << "the first packet counts even before a key frame";
  feed(key);
  for (int i = 0; i < 5; ++i) feed(encoder.next(false));
  EXPECT_EQ(frames.count(), 6);
  EXPECT_EQ(frames.size(), (std::pair<int, int>{64, 48}));
  auto stats = stream->stats();
  EXPECT_EQ(firstPackets, 1);
  EXPECT_EQ(stats.framesReceived, 7u);
  EXPECT_EQ(stats.framesDecoded, 6u);
  EXPECT_EQ(stats.framesDropped, 1u);
  EXPECT_EQ(stats.keyFramesDecoded, 1u);
  EXPECT_EQ(stats.frameWidth, 64);
  EXPECT_GT(stats.totalDecodeTimeSec, 0.0);
}

TEST_F(VideoReceiveStreamTest, ClearDropsDeltasUntilTheNextKeyFrame) {
  feed(encoder.next(true));
  feed(encoder.next(false));
  ASSERT_EQ(frames.count(), 2);

  struct Case {
    bool request;
    int requestsAfter;
  };
  for (Case c : {Case{false, 0}, Case{true, 1}}) {
    requests = 0;
    stream->clearBufferAndRequestKeyFrame(c.request);
    EXPECT_EQ(requests, c.requestsAfter);
    int before = frames.count();
    feed(encoder.next(false));
    feed(encoder.next(false));
    EXPECT_EQ(frames.count(), before) << "deltas after a clear wait for a key frame";
    feed(encoder.next(true));
    feed(encoder.next(false));
    EXPECT_EQ(frames.count(), before + 2) << "resumed at the key frame";
  }
  EXPECT_EQ(stream->stats().freezeCount, 0u) << "a switch is no freeze";
}

TEST_F(VideoReceiveStreamTest, DumpHookSeesEveryDecodedUnitAndSinksComeAndGo) {
  std::vector<bool> dumped;
  stream->setEncodedDump([&](const EncodedFrame& f) { dumped.push_back(f.keyFrame); });
  FrameCounter second;
  feed(encoder.next(true));
  stream->addOrUpdateSink(&second);
  stream->addOrUpdateSink(&second);  // once only
  feed(encoder.next(false));
  stream->removeSink(&second);
  feed(encoder.next(false));
  EXPECT_EQ(dumped, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(second.count(), 1);
  EXPECT_EQ(frames.count(), 3);
}

// A sink that edits the sink list from its first frame, on the decode thread.
class EditingSink : public FrameCounter {
 public:
  std::function<void()> onFirst;
  void onFrame(const VideoFrame& frame) override {
    FrameCounter::onFrame(frame);
    if (auto edit = std::move(onFirst)) edit();
  }
};

TEST_F(VideoReceiveStreamTest, SinksMayAddAndRemoveSinksFromTheirOwnFrame) {
  // The list is {frames, editor, later}; the editor acts on the first frame
  // of three. A sink removed gets nothing after removeSink; one added gets
  // frames from the next one on.
  struct Case {
    const char* name;
    int removes;  // 0 none, 1 the editor itself, 2 the sink after it, 3 the one before it
    bool adds;
    int editor, later, before, added;
  };
  const Case cases[] = {
      {"removes itself", 1, false, 1, 3, 3, 0},
      {"removes the sink after it", 2, false, 3, 0, 3, 0},
      {"removes the sink before it", 3, false, 3, 3, 1, 0},
      {"removes itself and adds one", 1, true, 1, 3, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decode = TaskThread::create("decode-edit");
    ASSERT_TRUE(decode->start());
    std::shared_ptr<TaskThread> thread(std::move(decode));
    auto editStream = std::make_shared<VideoReceiveStream>("VP8", "1", thread);
    Vp8TestEncoder edits;
    ASSERT_TRUE(edits.ok());
    FrameCounter before, later, added;
    EditingSink editor;
    VideoSink* removed[] = {nullptr, &editor, &later, &before};
    editor.onFirst = [&] {
      if (c.removes) editStream->removeSink(removed[c.removes]);
      if (c.adds) editStream->addOrUpdateSink(&added);
    };
    for (VideoSink* sink : std::initializer_list<VideoSink*>{&before, &editor, &later}) editStream->addOrUpdateSink(sink);
    for (int i = 0; i < 3; ++i) {
      editStream->onAccessUnit(edits.next(i == 0));
      thread->blockingCall([] {});
    }
    EXPECT_EQ(editor.count(), c.editor);
    EXPECT_EQ(later.count(), c.later);
    EXPECT_EQ(before.count(), c.before);
    EXPECT_EQ(added.count(), c.added);
    editStream->stop();
    thread->stop();
  }
}

TEST_F(VideoReceiveStreamTest, CountsFreezesAndPausesFromFrameGaps) {
  feed(encoder.next(true));
  for (int i = 0; i < 10; ++i) feed(encoder.next(false));
  feed(encoder.next(false), 400'000);    // > max(3 x 33 ms, 33 + 150 ms): a freeze
  for (int i = 0; i < 10; ++i) feed(encoder.next(false));
  feed(encoder.next(false), 6'000'000);  // >= 5 s: a pause
  auto stats = stream->stats();
  EXPECT_EQ(stats.freezeCount, 1u);
  EXPECT_NEAR(stats.totalFreezesDurationSec, 0.4, 0.001);
  EXPECT_EQ(stats.pauseCount, 1u);
  EXPECT_NEAR(stats.totalPausesDurationSec, 6.0, 0.001);
}

TEST_F(VideoReceiveStreamTest, CountsSequenceGapsAsLoss) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> sequences;
    uint64_t lost;
  };
  for (const Case& c : {Case{"in order", {10, 11, 12}, 0}, Case{"two gaps", {10, 12, 15}, 3},
                        Case{"across the wrap", {65534, 65535, 1}, 1}, Case{"duplicate and late", {10, 11, 11, 9, 13}, 1},
                        Case{"sender started over", {10, 11, 40000, 40001, 40003}, 1},
                        Case{"started over lower", {30000, 30001, 5, 6, 8}, 1}}) {
    auto fresh = std::make_shared<VideoReceiveStream>("VP8", "1", decodeThread);
    for (uint16_t sequence : c.sequences) fresh->onRtpSequence(sequence);
    EXPECT_EQ(fresh->stats().packetsLost, c.lost) << c.what;
  }
  // A new sender on the same stream is not a gap.
  stream->onRtpSequence(100);
  stream->restartSequence();
  stream->onRtpSequence(5);
  stream->onRtpSequence(7);
  EXPECT_EQ(stream->stats().packetsLost, 1u);
}

TEST_F(VideoReceiveStreamTest, GarbageAsksForAKeyFrameAndRecovers) {
  feed(encoder.next(true));
  EncodedFrame garbage;
  garbage.codec = "VP8";
  garbage.keyFrame = true;
  garbage.data.assign(40, 0xff);
  requests = 0;
  feed(garbage);
  EXPECT_EQ(requests, 1);
  feed(encoder.next(false));
  int before = frames.count();
  feed(encoder.next(true));
  EXPECT_EQ(frames.count(), before + 1);
}

// A unit that lost packets for good would decode into a damaged picture, and
// the deltas after it refer to that one: none is shown until a key frame,
// and a key frame is asked for.
TEST_F(VideoReceiveStreamTest, UnitThatLostPacketsIsNotShownNorAreTheDeltasAfterIt) {
  feed(encoder.next(true));
  feed(encoder.next(false));
  const int shown = frames.count();
  requests = 0;
  EncodedFrame lossy = encoder.next(false);
  lossy.complete = false;
  feed(lossy);
  feed(encoder.next(false));
  EXPECT_EQ(frames.count(), shown) << "a picture that lost packets, or one built on it, was shown";
  EXPECT_EQ(requests, 1);
  // Both lost to the network; the whole delta after the loss was received
  // and dropped, the unit that lost packets never whole.
  const auto stats = stream->stats();
  EXPECT_EQ(stats.framesLostToNetwork, 2u);
  EXPECT_EQ(stats.framesDropped, 1u);
  EXPECT_EQ(stats.framesReceived, 3u) << "the unit that lost packets was never whole";
  feed(encoder.next(true));
  EXPECT_EQ(frames.count(), shown + 1) << "the key frame shows again";
}

// Every whole unit received is decoded or dropped, whatever befell it.
TEST_F(VideoReceiveStreamTest, EveryReceivedFrameIsDecodedOrDropped) {
  struct Case {
    const char* name;
    std::function<void()> feedUnits;
  };
  auto lossy = [&] {
    EncodedFrame unit = encoder.next(false);
    unit.complete = false;
    return unit;
  };
  const Case cases[] = {
      {"a loss and the deltas after it",
       [&] {
         feed(encoder.next(true));
         feed(lossy());
         for (int i = 0; i < 4; ++i) feed(encoder.next(false));
         feed(encoder.next(true));
       }},
      {"deltas before the first key frame",
       [&] {
         for (int i = 0; i < 3; ++i) feed(encoder.next(false));
         feed(encoder.next(true));
       }},
      {"a queue cleared with a lossy unit in it",
       [&] {
         feed(encoder.next(true));
         decodeThread->blockingCall([&] {
           stream->onAccessUnit(encoder.next(false));
           stream->onAccessUnit(lossy());
           stream->clearBufferAndRequestKeyFrame(false);
         });
         feed(encoder.next(true));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream = std::make_shared<VideoReceiveStream>("VP8", "1", decodeThread);
    stream->setClock([this] { return clockUs.load(); });
    c.feedUnits();
    const auto stats = stream->stats();
    EXPECT_EQ(stats.framesReceived, stats.framesDecoded + stats.framesDropped)
        << stats.framesReceived << " received, " << stats.framesDecoded << " decoded, " << stats.framesDropped
        << " dropped";
  }
}

// The sender may miss a request, or its key frame may be lost: while deltas
// keep coming the request is repeated, soon once and then once a second.
TEST_F(VideoReceiveStreamTest, KeyFrameRequestIsRepeatedWhileOneIsAwaited) {
  feed(encoder.next(true));
  stream->clearBufferAndRequestKeyFrame(true);
  requests = 0;
  std::vector<int64_t> askedAtMs;
  const int64_t startUs = clockUs.load();
  stream->setKeyFrameRequester([&] { askedAtMs.push_back((clockUs.load() - startUs) / 1000); });
  for (int i = 0; i < 90; ++i) feed(encoder.next(false));  // 3 s of deltas
  // Deltas come 33 ms apart, so each request is up to one frame late.
  const std::string asked = ::testing::PrintToString(askedAtMs) + " ms";
  ASSERT_EQ(askedAtMs.size(), 3u) << "requests at " << asked;
  EXPECT_NEAR(askedAtMs[0], 300, 34) << "requests at " << asked;
  for (size_t i = 1; i < askedAtMs.size(); ++i)
    EXPECT_NEAR(askedAtMs[i] - askedAtMs[i - 1], 1000, 34) << "requests at " << asked;
  feed(encoder.next(true));
  const size_t after = askedAtMs.size();
  for (int i = 0; i < 60; ++i) feed(encoder.next(false));
  EXPECT_EQ(askedAtMs.size(), after) << "asked again after the key frame decoded";
}

// Lite streams wait long and do not ask when starved or after a loss; a
// decode failure still asks.
TEST_F(VideoReceiveStreamTest, LiteWaitsAskOnlyAfterADecodeFailure) {
  stream->setFrameWaits(30'000'000, 60'000'000);
  stream->setKeyFrameRequestWhenStarved(false);
  feed(encoder.next(true));
  requests = 0;
  EncodedFrame lossy = encoder.next(false);
  lossy.complete = false;
  feed(lossy);
  for (int i = 0; i < 60; ++i) feed(encoder.next(false));  // 2 s waiting for a key frame
  EXPECT_EQ(requests, 0) << "a lite stream asked for a key frame after a loss";
  feed(encoder.next(true));
  EncodedFrame garbage;
  garbage.codec = "VP8";
  garbage.keyFrame = true;
  garbage.data.assign(40, 0xff);
  feed(garbage);
  EXPECT_EQ(requests, 1) << "a decode failure asks even in a lite stream";
  for (int i = 0; i < 60; ++i) feed(encoder.next(false));
  EXPECT_EQ(requests, 1) << "the next request is due only after the key-frame wait of 30 s";
}

// A picture that stands still counts as a freeze while it does, and the rate
// falls, not only once the next picture comes.
TEST_F(VideoReceiveStreamTest, OngoingFreezeIsInTheStatistics) {
  feed(encoder.next(true));
  for (int i = 0; i < 40; ++i) feed(encoder.next(false));
  auto steady = stream->stats();
  EXPECT_EQ(steady.freezeCount, 0u);
  EXPECT_GE(steady.framesPerSecond, 29.0);
  clockUs += 2'000'000;
  auto frozen = stream->stats();
  EXPECT_EQ(frozen.freezeCount, 1u) << "a 2 s stall is not counted while it lasts";
  EXPECT_NEAR(frozen.totalFreezesDurationSec, 2.0, 0.1);
  EXPECT_EQ(frozen.framesPerSecond, 0.0);
  feed(encoder.next(false), 0);
  auto after = stream->stats();
  EXPECT_EQ(after.freezeCount, 1u) << "the ended freeze is counted once";
  clockUs += 6'000'000;
  EXPECT_EQ(stream->stats().pauseCount, 1u) << "6 s with nothing coming is a pause";
}

// Units that keep coming and give no picture make a freeze however long it
// lasts, and the freeze time never falls as it goes on.
TEST_F(VideoReceiveStreamTest, StallWhileUnitsComeIsAFreezeThatOnlyGrows) {
  feed(encoder.next(true));
  for (int i = 0; i < 40; ++i) feed(encoder.next(false));
  EncodedFrame lossy = encoder.next(false);
  lossy.complete = false;
  feed(lossy);  // from here on a key frame is awaited that does not come
  for (int i = 0; i < 10; ++i) feed(encoder.next(false));
  double before = 0;
  for (int i = 0; i < 240; ++i) {  // 8 s more of deltas
    feed(encoder.next(false));
    const auto stats = stream->stats();
    ASSERT_GE(stats.totalFreezesDurationSec, before) << "the freeze time fell at " << i;
    before = stats.totalFreezesDurationSec;
    ASSERT_EQ(stats.pauseCount, 0u) << "a stall while units came was counted as a pause";
  }
  EXPECT_GT(before, 7.0);
  feed(encoder.next(true));
  EXPECT_EQ(stream->stats().freezeCount, 1u);
}

TEST_F(VideoReceiveStreamTest, StoppedStreamTakesNothing) {
  stream->stop();
  feed(encoder.next(true));
  EXPECT_EQ(frames.count(), 0);
  EXPECT_EQ(stream->stats().framesReceived, 0u);
}

}  // namespace
}  // namespace rtc::test
