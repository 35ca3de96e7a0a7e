/*
 * Tests the video codec factories, the H.265 decoder and the pool that lets several streams share
 * a few decoders. Fakes stand in for decoders and encoders where the subject is selection, sharing
 * or filtering, and GStreamer-encoded pictures are used where real decoding matters. In the pool
 * tests a proxy per stream passes units to a shared backend, and the RTP timestamp on a returned
 * picture tells which stream it belongs to. The fake decoder can delay or swallow pictures to
 * force the cases where a backend answers one stream with another's picture.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/capturing_logger.h"
#include "EncodedSamples.h"
#include "core/media/builtin_video_decoder_factory.h"
#include "core/media/custom_video_decoder_factory.h"
#include "core/media/custom_video_encoder_factory.h"
#include "core/media/h265_decoder_impl.h"
#include "core/media/shared_video_decoder_pool.h"

namespace velksdk {
namespace {

// A decoder that gives each unit's picture back, `delay` units later, or none at all.
class FakeDecoder : public rtc::VideoDecoder {
 public:
  // With delay 1, units 10, 20 and 11 return nothing, then 10, then 20: the queue must grow longer
  // than the delay before its oldest entry comes out.
  explicit FakeDecoder(std::string name, size_t delay = 0, bool swallow = false)
      : name_(std::move(name)), delay_(delay), swallow_(swallow) {}
  std::optional<rtc::VideoFrame> decode(const rtc::EncodedFrame& frame) override {
    ++decoded;
    // Returns before the unit is queued, so a swallowing decoder never produces a picture however
    // many units follow.
    if (swallow_) return std::nullopt;
    held_.push_back(frame.rtpTimestamp);
    if (held_.size() <= delay_) return std::nullopt;
    rtc::VideoFrame picture;
    picture.buffer = std::make_shared<rtc::I420Buffer>(16, 16);
    picture.rtpTimestamp = held_.front();
    held_.erase(held_.begin());
    return picture;
  }
  const char* implementation() const override { return name_.c_str(); }
  int decoded = 0;

 private:
  const std::string name_;
  const size_t delay_;
  const bool swallow_;
  std::vector<uint32_t> held_;
};

// Hands out fakes whose name carries the requested format, so a test can tell whether a request
// reached this factory or was served by the pool.
class FakeInnerFactory : public VideoDecoderFactory {
 public:
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return {SdpVideoFormat("VP8"), SdpVideoFormat("H264", {{"profile-level-id", "42e01f"}})};
  }
  std::unique_ptr<rtc::VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) override {
    requests->push_back(format);
    return std::make_unique<FakeDecoder>("fake-" + format.name);
  }
  // Held by shared pointer so that a test can keep a handle on the list after the factory has been
  // moved into the object under test.
  std::shared_ptr<std::vector<SdpVideoFormat>> requests = std::make_shared<std::vector<SdpVideoFormat>>();
};

rtc::EncodedFrame Unit(uint32_t timestamp) {
  rtc::EncodedFrame frame;
  frame.codec = "H264";
  frame.data = {0, 0, 0, 1, 0x65};
  frame.rtpTimestamp = timestamp;
  return frame;
}

// A request goes to the pool only if the shared count is above 0 and the name is exactly "H264";
// otherwise the wrapped factory makes the decoder. H264-only mode replaces the advertised list
// with one fixed format. Three of the five rows have a count of 2, hence three warnings below.
TEST(VelkDecoderFactoryTest, AdvertisedFormatsAndWhereDecodersComeFrom) {
  auto logger = test::CapturingLogger::Install(0);
  struct Case {
    bool h264Only;
    int count;
    std::vector<std::string> advertised;  // names in order
    std::string request;
    std::string implementation;  // of the decoder made for `request`
  };
  const std::vector<Case> cases = {
      {true, 0, {"H264"}, "H264", "fake-H264"},
      {false, 2, {"VP8", "H264"}, "H264", "SharedPool"},
      {false, 2, {"VP8", "H264"}, "VP8", "fake-VP8"},
      {false, 2, {"VP8", "H264"}, "h264", "fake-h264"},  // another case is not pooled
      {false, 0, {"VP8", "H264"}, "H264", "fake-H264"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request + " count " + std::to_string(c.count));
    CustomVideoDecoderFactory factory("s", std::make_unique<FakeInnerFactory>(), c.h264Only, c.count);
    std::vector<std::string> names;
    for (const auto& format : factory.GetSupportedFormats()) names.push_back(format.name);
    EXPECT_EQ(names, c.advertised);
    auto decoder = factory.CreateVideoDecoder(SdpVideoFormat(c.request));
    ASSERT_TRUE(decoder);
    // A pooled decoder reports the plain "SharedPool" here; the name of the backend behind it
    // appears only in ImplementationName().
    EXPECT_EQ(decoder->implementation(), c.implementation);
  }
  CustomVideoDecoderFactory only("s", std::make_unique<FakeInnerFactory>(), true, 0);
  EXPECT_EQ(only.GetSupportedFormats().front(), CustomVideoDecoderFactory::H264OnlyFormat());
  EXPECT_EQ(only.GetSupportedDecoderFormatsAsStrings(),
            std::vector<std::string>{"Codec name: H264, parameters: { level-asymmetry-allowed=1, "
                                     "packetization-mode=1, profile-level-id=42001f }"});
  // The shared-decoder warning: once per factory with a count above 0.
  EXPECT_EQ(logger->Matching("[SHARED_DECODER_ENABLED] shared_decoder_count=2").size(), 3u);
  only.PrintSupportedDecoders();
  EXPECT_EQ(logger->Matching("===== Supported Decoders =====").size(), 1u);
  EXPECT_EQ(logger->Matching("==============================").size(), 1u);
}

// The pool makes its decoders with the parameters of the first H264 format the wrapped factory
// lists, not with those of the request, so 640c1f also ends up on the 42e01f decoder.
TEST(VelkDecoderFactoryTest, H264RequestsWithOtherParametersShareThePoolOfTheFirstFormat) {
  auto inner = std::make_unique<FakeInnerFactory>();
  auto requests = inner->requests;
  CustomVideoDecoderFactory factory("s", std::move(inner), false, 1);
  auto first = factory.CreateVideoDecoder(SdpVideoFormat("H264", {{"profile-level-id", "42e01f"}}));
  auto second = factory.CreateVideoDecoder(SdpVideoFormat("H264", {{"profile-level-id", "640c1f"}}));
  // No Configure comes first: the decode call obtains a backend by itself, in the (0, 0) bucket
  // checked at the end.
  ASSERT_TRUE(first->decode(Unit(1)));
  ASSERT_TRUE(second->decode(Unit(2)));
  ASSERT_EQ(requests->size(), 1u) << "one real decoder for both";
  EXPECT_EQ(requests->front().parameters.at("profile-level-id"), "42e01f");
  EXPECT_EQ(factory.SharedPool()->BackendCount(0, 0), 1u);
}

TEST(VelkDecoderFactoryTest, BuiltinFactoryListsH265AfterH264AndDecodesIt) {
  BuiltinVideoDecoderFactory factory;
  const auto formats = factory.GetSupportedFormats();
  ASSERT_TRUE(H265DecoderImpl::IsSupported()) << "Debian's libavcodec decodes HEVC";
  ASSERT_EQ(formats.back().name, "H265");
  EXPECT_EQ(formats.back().parameters.at("packetization-mode"), "1");
  EXPECT_EQ(formats.front().name, "H264");
  // The builtin factory accepts the lower-case name, whereas pooling an H264 request depends on
  // the exact spelling.
  auto decoder = factory.CreateVideoDecoder(SdpVideoFormat("h265"));
  ASSERT_TRUE(decoder);
  EXPECT_STREQ(decoder->implementation(), "FFmpeg");
  // An unsupported codec gives a null pointer, which callers have to check.
  EXPECT_FALSE(factory.CreateVideoDecoder(SdpVideoFormat("AV1")));
}

// A positive number in the trial wins but is capped at 8, so 16 becomes 8. An empty, non-numeric,
// zero or negative trial falls back to the core count held between 1 and 4: 12 cores give 4, and 0
// cores give 1.
TEST(VelkH265DecoderTest, ThreadCountFollowsTheTrialElseTheCores) {
  struct Case {
    std::string trial;
    int cores;
    int threads;
  };
  for (const Case& c : std::vector<Case>{{"16", 12, 8}, {"3", 12, 3}, {"", 12, 4}, {"", 0, 1}, {"", 2, 2},
                                         {"-1", 3, 3}, {"lots", 6, 4}, {"0", 1, 1}}) {
    EXPECT_EQ(H265DecoderImpl::ThreadCount(c.trial, c.cores), c.threads) << "'" << c.trial << "' " << c.cores;
  }
}

TEST(VelkH265DecoderTest, ConfigureRecordsItsEventsOnceAndDecodesRealPictures) {
  auto logger = test::CapturingLogger::Install(0);
  {
    H265DecoderImpl wrong;
    EXPECT_FALSE(wrong.Configure(VideoDecoderSettings{"H264"}));
    // A failed Configure leaves 0 and then 1 in the list, while the successful one further down
    // leaves only 0.
    EXPECT_EQ(wrong.Events(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(wrong.decode(Unit(1)));
    // After a failed Configure, decode returns nothing and gives the reason through LastStatus().
    EXPECT_EQ(wrong.LastStatus(), H265DecoderImpl::kUninitialized);
    EXPECT_FALSE(wrong.Configure(VideoDecoderSettings{"H264"}));
    EXPECT_EQ(wrong.Events(), (std::vector<int>{0, 1})) << "a second Configure records nothing new";
  }
  H265DecoderImpl decoder("3");
  // The trial value 3 passed to the constructor takes precedence over the default that the 12 in
  // these settings would lead to.
  ASSERT_TRUE(decoder.Configure(VideoDecoderSettings{"H265", 0, 0, 12}));
  EXPECT_FALSE(logger->Matching("thread config 3, final setting 3").empty());
  EXPECT_EQ(decoder.Events(), std::vector<int>{0});
  rtc::EncodedFrame empty;
  // A frame without data is refused as a bad parameter, and the decoder still works on the real
  // units that follow.
  EXPECT_FALSE(decoder.decode(empty));
  EXPECT_EQ(decoder.LastStatus(), H265DecoderImpl::kErrParameter);

  // A larger size than the helper's default, so the width and height checks below cannot pass by
  // matching it.
  const auto units = test::EncodeSamples("H265", test::kH265Encoder, 20, 320, 240);
  ASSERT_EQ(units.size(), 20u);
  int pictures = 0;
  for (const auto& unit : units) {
    auto picture = decoder.decode(unit);
    if (!picture) continue;
    ++pictures;
    EXPECT_EQ(picture->width(), 320);
    EXPECT_EQ(picture->height(), 240);
    // The picture must belong to the unit just passed in, which holds only if the decoder adds no
    // delay of whole frames.
    EXPECT_EQ(picture->rtpTimestamp, unit.rtpTimestamp);
  }
  // Leaves room for one unit of the twenty to give no picture.
  EXPECT_GE(pictures, 19);
  EXPECT_EQ(decoder.Release(), 0);
  EXPECT_FALSE(decoder.IsInitialized());
}

// Builds pools over fake decoders and counts in made how many real decoders were requested. The
// factory lambda refers to the fixture, so a pool must not outlive the test body.
class VelkSharedPoolTest : public ::testing::Test {
 protected:
  std::shared_ptr<SharedVideoDecoderPool> Pool(int max, size_t delay = 0, bool swallow = false) {
    return std::make_shared<SharedVideoDecoderPool>("s", max, [this, delay, swallow] {
      ++made;
      return std::make_unique<FakeDecoder>("real", delay, swallow);
    });
  }
  int made = 0;
};

// Three proxies on a pool limited to one decoder: the limit applies per resolution, not per
// stream, so only the first Configure creates a backend.
TEST_F(VelkSharedPoolTest, StreamsOfOneResolutionShareNDecodersAndGetOnlyTheirOwnPictures) {
  auto logger = test::CapturingLogger::Install(0);
  auto pool = Pool(1);
  std::vector<std::unique_ptr<SharedVideoDecoderPool::Proxy>> proxies;
  for (int i = 0; i < 3; ++i) {
    proxies.push_back(pool->CreateProxy());
    ASSERT_TRUE(proxies.back()->Configure(VideoDecoderSettings{"H264", 320, 240}));
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(logger->Matching("[s] backend 1/1 created for 320x240").size(), 1u);
  for (uint32_t round = 0; round < 5; ++round) {
    for (uint32_t i = 0; i < proxies.size(); ++i) {
      // Gives each stream its own range, 1000 to 1004, 2000 to 2004 and 3000 to 3004, so a picture
      // handed to the wrong proxy would be noticed at once.
      const uint32_t timestamp = 1000 * (i + 1) + round;
      auto picture = proxies[i]->decode(Unit(timestamp));
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->rtpTimestamp, timestamp) << "the timestamp it arrived with";
    }
  }
  EXPECT_EQ(proxies[0]->ImplementationName(), "SharedPool(real)");
}

// Each resolution has its own bucket with up to two backends, filled one per new proxy and then
// reused in turn.
TEST_F(VelkSharedPoolTest, BucketsByResolutionAndBackendsInTurn) {
  auto pool = Pool(2);
  auto a = pool->CreateProxy(), b = pool->CreateProxy(), c = pool->CreateProxy(), d = pool->CreateProxy();
  auto e = pool->CreateProxy(), f = pool->CreateProxy(), g = pool->CreateProxy();
  for (auto* proxy : {a.get(), b.get(), c.get(), d.get()}) proxy->Configure(VideoDecoderSettings{"H264", 320, 240});
  e->Configure(VideoDecoderSettings{"H264", 640, 360});
  f->Configure(VideoDecoderSettings{"H264", 0, 0});
  // A size with one side missing counts as no size, so this proxy joins the one above in the (0,
  // 0) bucket.
  g->Configure(VideoDecoderSettings{"H264", 0, 360});
  EXPECT_EQ(pool->BackendCount(320, 240), 2u);
  EXPECT_EQ(pool->BackendCount(640, 360), 1u);
  EXPECT_EQ(pool->BackendCount(0, 0), 2u) << "no full render size: the (0, 0) bucket";
  // Two backends at 320x240, one at 640x360 and two in the (0, 0) bucket.
  EXPECT_EQ(made, 5);
  // The third and fourth at 320x240 share backend 0, then 1: a decodes on c's backend.
  a->decode(Unit(1));
  c->decode(Unit(2));
  b->decode(Unit(3));
  d->decode(Unit(4));
  // Decoding uses the backends assigned by Configure and creates none.
  EXPECT_EQ(made, 5);
}

// With a delay of one, each unit brings out the picture of the unit before it, which often belongs
// to the other stream. The pool must then park that picture for its owner and hand it over on the
// owner's next decode.
TEST_F(VelkSharedPoolTest, APictureMadeForAnotherStreamGoesToThatStream) {
  auto pool = Pool(1, /*delay=*/1);
  auto a = pool->CreateProxy(), b = pool->CreateProxy();
  EXPECT_FALSE(a->decode(Unit(10))) << "held by the decoder";
  // b's unit releases a's picture: parked for a, nothing for b yet.
  EXPECT_FALSE(b->decode(Unit(20)));
  auto picture = a->decode(Unit(11));  // releases b's, a gets its parked one
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->rtpTimestamp, 10u);
  // This unit brings out picture 11, which is a's; b receives 20, parked for it one call earlier.
  auto forB = b->decode(Unit(21));
  ASSERT_TRUE(forB);
  EXPECT_EQ(forB->rtpTimestamp, 20u);
}

TEST_F(VelkSharedPoolTest, ReleasedProxiesGetNothingAndThePendingQueueIsBounded) {
  {
    auto pool = Pool(1, /*delay=*/1);
    auto a = pool->CreateProxy(), b = pool->CreateProxy();
    a->decode(Unit(10));
    // Picture 10 is still inside the shared decoder at this point, so the pool has to remember
    // that its owner has gone.
    a->Release();
    EXPECT_FALSE(b->decode(Unit(20))) << "a's picture is dropped, not delivered";
    auto forB = b->decode(Unit(21));
    ASSERT_TRUE(forB);
    EXPECT_EQ(forB->rtpTimestamp, 20u);
  }
  auto pool = Pool(1, 0, /*swallow=*/true);
  auto proxy = pool->CreateProxy();
  ASSERT_TRUE(proxy->Configure(VideoDecoderSettings{"H264"}));
  // With a limit of one and equal settings, this returns the backend the proxy is already using,
  // which gives access to its pending count.
  auto backend = pool->Acquire(VideoDecoderSettings{"H264"});
  // No picture ever comes back to clear an entry, so without a bound the list would grow by one
  // for each of the 513 units.
  for (uint32_t i = 0; i < 513; ++i) proxy->decode(Unit(i));
  EXPECT_EQ(backend->PendingCount(), SharedVideoDecoderPool::kMaxPending);
}

// A factory that returns null must not break the proxy: Configure reports false, decode returns
// nothing and no backend is kept. The parentheses in the name stay empty while there is none.
TEST_F(VelkSharedPoolTest, UnconfiguredAndUnusableBackends) {
  auto pool = std::make_shared<SharedVideoDecoderPool>("s", 2, [] { return nullptr; });
  auto proxy = pool->CreateProxy();
  EXPECT_EQ(proxy->ImplementationName(), "SharedPool()");
  EXPECT_FALSE(proxy->Configure(VideoDecoderSettings{"H264"}));
  EXPECT_FALSE(proxy->decode(Unit(1)));
  EXPECT_FALSE(proxy->HasBackend());
}

// Works only because kH264Encoder makes each unit a key frame. With dependent frames, one stream's
// pictures would be decoded against references left behind by the other.
TEST(VelkDecoderPoolOnRealDecoders, KeyFrameOnlyStreamsDecodeThroughOneSharedDecoder) {
  // The pool is right when every frame is an IDR frame: two such streams on one real decoder.
  CustomVideoDecoderFactory factory("s", std::make_unique<BuiltinVideoDecoderFactory>(), true, 1);
  auto a = factory.CreateVideoDecoder(SdpVideoFormat("H264"));
  auto b = factory.CreateVideoDecoder(SdpVideoFormat("H264"));
  const auto small = test::EncodeSamples("H264", test::kH264Encoder, 10, 176, 144);
  const auto large = test::EncodeSamples("H264", test::kH264Encoder, 10, 320, 240);
  ASSERT_EQ(small.size(), 10u);
  ASSERT_EQ(large.size(), 10u);
  // Alternating the streams makes the one decoder change between 176x144 and 320x240 on each call.
  // Both streams carry the same timestamps, so the picture width is what shows that each proxy
  // received its own.
  for (size_t i = 0; i < 10; ++i) {
    auto fromA = a->decode(small[i]);
    auto fromB = b->decode(large[i]);
    ASSERT_TRUE(fromA && fromB) << i;
    EXPECT_EQ(fromA->width(), 176);
    EXPECT_EQ(fromB->width(), 320);
  }
  EXPECT_EQ(factory.SharedPool()->BackendCount(0, 0), 1u);
}

// An encoder is represented by a name here, so returning the requested format's name with a prefix
// shows which request was passed on.
class FakeEncoders : public VideoEncoderFactory {
 public:
  explicit FakeEncoders(std::vector<SdpVideoFormat> formats) : formats_(std::move(formats)) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  std::string CreateVideoEncoder(const SdpVideoFormat& format) const override { return "enc-" + format.name; }

 private:
  std::vector<SdpVideoFormat> formats_;
};

SdpVideoFormat H264(const std::string& profile) { return SdpVideoFormat("H264", {{"profile-level-id", profile}}); }

// H264-only mode keeps entries named exactly "H264" whose profile-level-id starts with 42, so
// 42001f and 42e01f stay and 4d001f goes. If nothing qualifies, because of another profile, a
// lower-case name or no profile at all, the full list is returned rather than an empty one.
TEST(VelkEncoderFactoryTest, H264OnlyKeepsBaselineProfilesElseEverything) {
  const std::vector<SdpVideoFormat> mixed = {SdpVideoFormat("VP8"), SdpVideoFormat("VP9"), H264("42001f"),
                                             H264("42e01f"), H264("4d001f")};
  struct Case {
    bool h264Only;
    std::vector<SdpVideoFormat> wrapped;
    std::vector<SdpVideoFormat> expected;
  };
  const std::vector<Case> cases = {
      {true, mixed, {H264("42001f"), H264("42e01f")}},
      {false, mixed, mixed},
      {true, {SdpVideoFormat("VP8"), H264("4d001f")}, {SdpVideoFormat("VP8"), H264("4d001f")}},
      {true, {SdpVideoFormat("h264", {{"profile-level-id", "42e01f"}}), SdpVideoFormat("VP8")},
       {SdpVideoFormat("h264", {{"profile-level-id", "42e01f"}}), SdpVideoFormat("VP8")}},
      {true, {SdpVideoFormat("H264"), SdpVideoFormat("VP8")}, {SdpVideoFormat("H264"), SdpVideoFormat("VP8")}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    CustomVideoEncoderFactory factory(cases[i].h264Only, std::make_unique<FakeEncoders>(cases[i].wrapped));
    EXPECT_EQ(factory.GetSupportedFormats(), cases[i].expected) << "case " << i;
    // The filter affects only the advertised list: a VP8 request still reaches the wrapped factory
    // in H264-only mode.
    EXPECT_EQ(factory.CreateVideoEncoder(SdpVideoFormat("VP8")), "enc-VP8");
  }
  auto logger = test::CapturingLogger::Install(0);
  CustomVideoEncoderFactory(true, std::make_unique<FakeEncoders>(mixed)).PrintSupportedEncoders();
  EXPECT_EQ(logger->Matching("Total: 2").size(), 1u);
  // Entries are numbered from 1, so the second of the two kept formats is printed as [2].
  EXPECT_EQ(logger->Matching("  [2] Codec name: H264, parameters: { profile-level-id=42e01f }").size(), 1u);
}

// The constructor takes a function that says whether a named encoder element exists, which lets
// the test simulate an installation.
TEST(VelkEncoderFactoryTest, BuiltinOffersOnlyEncodersThatExist) {
  const BuiltinVideoEncoderFactory none([](const char*) { return false; });
  EXPECT_TRUE(none.GetSupportedFormats().empty());
  // An empty string means that no encoder is available for the format.
  EXPECT_EQ(none.CreateVideoEncoder(SdpVideoFormat("H265")), "");
  const BuiltinVideoEncoderFactory openh264([](const char* e) { return std::string(e) == "openh264enc"; });
  const auto formats = openh264.GetSupportedFormats();
  ASSERT_FALSE(formats.empty());
  // With only an H264 encoder reported as present, no other codec may be advertised.
  for (const auto& format : formats) EXPECT_EQ(format.name, "H264");
  EXPECT_EQ(openh264.CreateVideoEncoder(SdpVideoFormat("H264")), "openh264enc");
  // Built without a function, so the answer depends on the encoders installed on the machine
  // running the test.
  const BuiltinVideoEncoderFactory real;
  EXPECT_EQ(real.CreateVideoEncoder(SdpVideoFormat("H265")), "x265enc") << "x265enc is installed";
}

}  // namespace
}  // namespace velksdk
