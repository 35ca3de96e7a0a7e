/*
 * Sends video from a Chromium page through a real call, one run per codec, and judges the pictures
 * that come out of the decoder. The page is given its stamp before the call connects, so the marks
 * can be checked from the first picture on. Three sinks then listen to one stream: PictureCheck
 * supplies the counts that decide the test, while FrameSizeLog and RepeatLog add detail to the
 * failure messages.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "CaptureStamp.h"
#include "ChromiumCall.h"
#include "ChromiumPeer.h"
#include "FrameSizeLog.h"
#include "PictureCheck.h"
#include "rtc/VideoReceiveStream.h"

// Chromium as the phone: its page sends a 720x1280 canvas with the phones'
// marks (emulator/orvo_emulator/picture_stamp.js) through Google's encoders
// and packetisers; every picture our layer decodes is read back at the sink.
namespace rtc::test {
namespace {

constexpr const char* kPadCode = "CHROMIUM01";

// The name becomes part of the test's name, so it must be unique and hold letters, digits or
// underscores; codec is what the call asks for.
struct CodecCase {
  const char* name;
  const char* codec;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in CodecCase's namespace;
// otherwise a failure prints the struct's raw bytes.
void PrintTo(const CodecCase& row, std::ostream* out) { *out << row.name; }

// What Chromium's sender says of the call, for the failure messages.
std::string senderFigures(ChromiumCall& call) {
  // The first video entry ends the search. A figure the report lacks reads as 0, since JsonCpp
  // converts a null value that way.
  for (const Json::Value& s : call.pageStats({"outbound-rtp"}))
    if (s["kind"].asString() == "video")
      return "Chromium encoded " + std::to_string(s["framesEncoded"].asInt()) + " pictures, was asked for " +
             std::to_string(s["firCount"].asInt() + s["pliCount"].asInt()) + " key frames and " +
             std::to_string(s["nackCount"].asInt()) + " times for lost packets";
  return "Chromium reports no video sender";
}

// Tells the two kinds of repeated RTP timestamps apart: one picture shown
// twice (our receive path), or two pictures the sender gave one timestamp.
class RepeatLog : public VideoSink {
 public:
  // The stamp is read before the lock is taken, so text() waits for the bookkeeping at most, not
  // for the pixels.
  void onFrame(const VideoFrame& frame) override {
    const auto mark = frame.buffer ? CaptureStamp::readFrame(frame.buffer->dataY(), frame.buffer->strideY(),
                                                             frame.width(), frame.height())
                                   : std::nullopt;
    // An unreadable picture counts as number -1, so two of them under one timestamp are taken for
    // one picture shown twice.
    const int number = mark ? mark->number : -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace keeps the first number seen for a timestamp. If timestamp 9000 came with picture 7,
    // another 7 raises shownTwice_ and an 8 raises shared_.
    auto [seen, fresh] = numbers_.emplace(frame.rtpTimestamp, number);
    if (!fresh) ++(seen->second == number ? shownTwice_ : shared_);
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::to_string(shownTwice_) + " pictures were shown twice, " + std::to_string(shared_) +
           " other pictures shared a picture's RTP timestamp";
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, int> numbers_;
  int shownTwice_ = 0, shared_ = 0;
};

class ChromiumPictureTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChromiumPictureTest, EveryPictureArrivesWholeAndStamped) {
  const std::string binary = ChromiumPeer::findBinary();
  ASSERT_FALSE(binary.empty()) << "no chromium on PATH and no ORVO_CHROMIUM (scripts/setup installs it)";
  // Declared before the factory and the call: a failed ASSERT returns early and destroys locals in
  // reverse, which gives the same order as the end of the test.
  ChromiumPeer chromium;
  std::string error;
  ASSERT_TRUE(chromium.start(binary, &error)) << "chromium did not start: " << error;
  auto factory = makeTestFactory(GetParam().name);
  ASSERT_TRUE(factory);

  Json::Value stamp, reply;
  stamp["cmd"] = "stamp";
  stamp["padCode"] = kPadCode;
  stamp["clock"] = static_cast<Json::UInt>(CaptureStamp::now());
  ASSERT_TRUE(chromium.request(stamp, &reply)) << "the page took no stamp: " << reply["error"].asString();
  // Compared before any video flows, so a disagreement between the two computations shows here and
  // not later as pictures of another phone.
  ASSERT_EQ(reply["identity"].asInt(), CaptureStamp::identityOf(kPadCode))
      << "the page computes another identity for " << kPadCode;

  auto call = std::make_unique<ChromiumCall>(*factory, chromium, 1);
  ChromiumCallOptions options;
  options.codec = GetParam().codec;
  options.width = 720;
  options.height = 1280;
  ASSERT_TRUE(call->connect(options, &error)) << "the call did not connect: " << error;
  auto stream = call->waitVideoStream(10000);
  ASSERT_TRUE(stream) << "no video stream arrived";

  // Over three seconds at 30 pictures a second.
  PictureCheck check(kPadCode);
  FrameSizeLog sizes;
  RepeatLog repeats;
  const auto start = FrameSizeLog::Clock::now();
  stream->addOrUpdateSink(&check);
  stream->addOrUpdateSink(&sizes);
  stream->addOrUpdateSink(&repeats);
  constexpr int kPictures = 100;
  const bool arrived = check.waitPictures(kPictures, 30000);
  // The sinks are locals the stream was given by address, so they come off before the next ASSERT
  // can return and destroy them.
  stream->removeSink(&check);
  stream->removeSink(&sizes);
  stream->removeSink(&repeats);
  ASSERT_TRUE(arrived) << "only " << check.counts().pictures << " pictures arrived";
  const PictureCheck::Counts counts = check.counts();
  const std::string seen = sizes.history(start);
  const std::string sender = senderFigures(*call);
  EXPECT_EQ(counts.repeatedTimestamps, 0)
      << counts.repeatedTimestamps << " of " << counts.pictures << " pictures repeated an RTP timestamp: "
      << repeats.text();
  // Allows one picture in a hundred: of 100 pictures, 1 bad stamp gives 100 <= 100 and passes, 2
  // give 200 and fail.
  EXPECT_LE(counts.badStamps * 100, counts.pictures)
      << counts.badStamps << " of " << counts.pictures << " pictures had an unreadable stamp (sizes " << seen << ")";
  EXPECT_LE(counts.badReferences * 100, counts.pictures)
      << counts.badReferences << " of " << counts.pictures << " pictures had a damaged reference column (sizes "
      << seen << ")";
  EXPECT_EQ(counts.otherPhones, 0) << counts.otherPhones << " pictures carried another phone's identity";
  // A frozen image could carry good stamps under fresh timestamps and pass the checks above, so
  // the number must also move.
  EXPECT_GE(counts.largestStep, 1) << "the picture number never advanced; " << sender;
  EXPECT_LE(counts.largestStep, 30) << "the picture number jumped by " << counts.largestStep
                                    << ", a second of pictures lost; " << sender;
  call.reset();  // our connection goes before its factory and Chromium
  factory.reset();
  chromium.stop();
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChromiumPictureTest,
                         ::testing::Values(CodecCase{"H264", "H264"}, CodecCase{"Vp8", "VP8"}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc::test
