/*
 * Runs a phone-media process as the sending end of a call and judges the pictures that reach a
 * sink on the receiving peer, once for each slicing setup. A case supplies extra arguments, which
 * join a common command line. The steps depend on each other: the process must say it is ready
 * before its offer is answered, and the peers must be connected before the video stream is waited
 * for. The sink's counts are then held against limits on repeats, damage and skipped picture
 * numbers.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PhoneCall.h"
#include "PictureCheck.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

struct SlicingCase {
  // Becomes the last part of the test's name, so it must be unique and hold only characters
  // GoogleTest accepts there, with no spaces or dashes.
  const char* name;
  std::vector<std::string> arguments;
  int pictures = 100;  // three key-frame intervals at 30 a second
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SlicingCase& c, std::ostream* out) { *out << c.name; }

class SlicedPictureTest : public ::testing::TestWithParam<SlicingCase> {};

// Phones whose encoders cut each picture into slices, some with SPS and PPS
// before every slice of a key frame: each picture reaches the sinks once,
// whole, stamp and reference column intact.
TEST_P(SlicedPictureTest, EveryPictureArrivesWhole) {
  auto factory = makeTestFactory("phone");
  ASSERT_TRUE(factory);
  JsonLineProcess phone;
  // Declared after the factory and the process, so an assertion that returns early destroys the
  // peer before either of them.
  auto peer = std::make_unique<PhonePeer>(*factory, phone);
  std::vector<std::string> arguments{"--pad-code", "SLICED", "--width", "720", "--height", "1280",
                                     "--capture-stamp", "--no-audio"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY, arguments, peer->candidateHandler()));
  ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";
  ASSERT_TRUE(answerPhoneOffer(phone, *peer));
  ASSERT_TRUE(peer->waitConnected());
  auto stream = peer->waitVideoStream();
  ASSERT_TRUE(stream);

  PictureCheck check("SLICED");
  stream->addOrUpdateSink(&check);
  const int wanted = GetParam().pictures;
  // The limit grows with the count: 100 pictures get 120 s, and the 8 of the slow case get 28 s,
  // about 8 s of pictures at one a second plus 20 s to spare.
  const bool arrived = check.waitPictures(wanted, 20000 + wanted * 1000);
  // Read before the assertion so that its message can tell where pictures went missing: on the
  // network, in the decoder or before either.
  const VideoReceiveStats stats = stream->stats();
  ASSERT_TRUE(arrived) << "only " << check.counts().pictures << " of " << wanted << " pictures arrived: "
                       << stats.framesReceived << " units received, " << stats.framesDecoded << " decoded, "
                       << stats.framesDropped << " dropped, " << stats.framesLostToNetwork << " lost to the network, "
                       << stats.decodeErrors << " decode errors, " << stats.packetsLost << " packets lost, "
                       << stats.keyFrameRequests << " key frames asked for";
  // The stream was given the address of a local object, so the sink has to come off before this
  // function ends.
  stream->removeSink(&check);
  const PictureCheck::Counts counts = check.counts();
  EXPECT_EQ(counts.repeatedTimestamps, 0)
      << counts.repeatedTimestamps << " of " << counts.pictures << " pictures repeated an RTP timestamp";
  // At most one picture in a hundred may be bad. With 100 pictures one is tolerated (100 <= 100);
  // with 8 none is (100 > 8).
  EXPECT_LE(counts.badStamps * 100, counts.pictures)
      << counts.badStamps << " of " << counts.pictures << " pictures had an unreadable stamp";
  EXPECT_LE(counts.badReferences * 100, counts.pictures)
      << counts.badReferences << " of " << counts.pictures << " pictures had a damaged reference column";
  EXPECT_EQ(counts.otherPhones, 0) << counts.otherPhones << " pictures carried another phone's identity";
  EXPECT_GE(counts.largestStep, 1) << "the picture number never advanced";
  EXPECT_LE(counts.largestStep, 30) << "the picture number jumped by " << counts.largestStep
                                    << ", more than a key-frame interval";
  // The process was started with the peer's candidate handler, so it stops before the peer goes
  // away.
  phone.stop();
  peer.reset();
}

// The first three cases keep the default of 100 pictures; the last sets 8, since 100 would take
// more than a minute and a half at one a second.
INSTANTIATE_TEST_SUITE_P(
    Slicing, SlicedPictureTest,
    ::testing::Values(SlicingCase{"FourSlices", {"--encoder-threads", "4"}},
                      SlicingCase{"TwoSlicesConfigEverySlice", {"--encoder-threads", "2", "--config-every-slice"}},
                      SlicingCase{"FourSlicesConfigEverySlice", {"--encoder-threads", "4", "--config-every-slice"}},
                      // A previewed phone: one picture a second, one encoder thread.
                      SlicingCase{"OnePictureASecond", {"--encoder-threads", "1", "--fps", "1"}, 8}),
    [](const ::testing::TestParamInfo<SlicingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc::test
