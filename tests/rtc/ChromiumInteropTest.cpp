#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "ChromiumCall.h"
#include "ChromiumPeer.h"
#include "FrameSizeLog.h"
#include "rtc/RtpTransceiver.h"
#include "rtc/VideoReceiveStream.h"

// Google's WebRTC stack, as the phones send with it: Debian's headless
// Chromium with its fake camera and microphone on a page of our own. Each
// table row shares one Chromium (one ctest entry a row, see CMakeLists.txt).
namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

struct ChromiumCase {
  const char* name;
  bool chromiumOffers;
  const char* offeredCodec;   // what Chromium may send when it offers
  const char* receivedCodec;  // what arrives
};

void PrintTo(const ChromiumCase& row, std::ostream* out) { *out << row.name; }

const ChromiumCase kCases[] = {
    {"ChromiumOffersH264", true, "H264", "H264"},
    {"ChromiumOffersVp8", true, "VP8", "VP8"},
    // Our receive-only offer lists VP8 first; Chromium takes it.
    {"RtcOffersReceiveOnly", false, "", "VP8"},
};

std::string sha256(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// One Chromium and one factory for a table row, and the row's 640x480 call,
// made when a test first asks and kept until the program ends.
class RowSession {
 public:
  static RowSession& of(const ChromiumCase& row) {
    auto& session = sessions()[row.name];
    if (!session) session.reset(new RowSession(row));
    return *session;
  }
  static void closeAll() { sessions().clear(); }

  ~RowSession() {
    call_.reset();  // our connections go before their factory and Chromium
    factory_.reset();
    chromium_.stop();
  }

  // Empty when the row cannot run; the reason otherwise.
  const std::string& error() const { return error_; }

  // Chromium's fake camera is opened once, at the first call's size; a larger
  // capture needs the row's call to end first (the next test makes it again).
  void endCall() { call_.reset(); }

  ChromiumCall* call() {
    if (!call_ && error_.empty()) {
      call_ = newCall(640, 480, &error_);
      if (!call_) error_ = "the 640x480 call failed: " + error_;
    }
    return call_.get();
  }

  std::unique_ptr<ChromiumCall> newCall(int width, int height, std::string* error) {
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    auto call = std::make_unique<ChromiumCall>(*factory_, chromium_, nextId_++);
    ChromiumCallOptions options;
    options.chromiumOffers = row_.chromiumOffers;
    options.codec = row_.offeredCodec;
    options.width = width;
    options.height = height;
    if (!call->connect(options, error)) return nullptr;
    return call;
  }

 private:
  static std::map<std::string, std::unique_ptr<RowSession>>& sessions() {
    static std::map<std::string, std::unique_ptr<RowSession>> all;
    return all;
  }

  explicit RowSession(const ChromiumCase& row) : row_(row), factory_(makeTestFactory(row.name)) {
    const std::string binary = ChromiumPeer::findBinary();
    if (binary.empty()) error_ = "no chromium on PATH and no ORVO_CHROMIUM (scripts/setup installs it)";
    else if (!chromium_.start(binary, &error_)) error_ = "chromium: " + error_;
  }

  const ChromiumCase row_;
  ChromiumPeer chromium_;
  std::unique_ptr<PeerConnectionFactory> factory_;
  std::unique_ptr<ChromiumCall> call_;
  std::string error_;
  int nextId_ = 1;
};

// Sessions end before the program's statics do.
class SessionsEnd : public ::testing::Environment {
 public:
  void TearDown() override { RowSession::closeAll(); }
};
const auto* const kSessionsEnd = ::testing::AddGlobalTestEnvironment(new SessionsEnd);

// For values that only a query tells (the page's and our statistics).
template <class Condition>
bool pollUntil(Condition condition, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string caseName(const ::testing::TestParamInfo<ChromiumCase>& info) { return info.param.name; }

// Our first video stream of a call, with a sink on it for the test's length.
class WatchedVideo {
 public:
  explicit WatchedVideo(ChromiumCall& call) : stream(call.waitVideoStream(10000)) {
    if (stream) stream->addOrUpdateSink(&frames);
  }
  ~WatchedVideo() {
    if (stream) stream->removeSink(&frames);
  }
  std::shared_ptr<VideoReceiveStream> stream;
  FrameSizeLog frames;
};

class ChromiumInteropTest : public ::testing::TestWithParam<ChromiumCase> {
 protected:
  void SetUp() override {
    session = &RowSession::of(GetParam());
    ASSERT_EQ(session->error(), "");
    call = session->call();
    ASSERT_TRUE(call) << session->error();
  }
  RowSession* session = nullptr;
  ChromiumCall* call = nullptr;
};

TEST_P(ChromiumInteropTest, DecodesI420At640x480AtLeast25FramesASecond) {
  WatchedVideo video(*call);
  ASSERT_TRUE(video.stream);
  EXPECT_EQ(video.stream->codec(), GetParam().receivedCodec);
  const FrameSizeLog::Size vga{640, 480};
  auto origin = Clock::now();
  auto first = video.frames.waitSize(vga, 10000);
  ASSERT_TRUE(first) << "sizes so far: " << video.frames.history(origin);
  // 250 frames of 640x480 within 10 s, counted from the first one.
  const int before = video.frames.count(vga);
  auto start = Clock::now();
  EXPECT_TRUE(video.frames.waitCount(vga, before + 250, 10000))
      << video.frames.count(vga) - before << " frames in 10 s; sizes: " << video.frames.history(origin);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[chromium] %s: %.1f frames/s at 640x480\n", GetParam().name,
              (video.frames.count(vga) - before) / seconds);
  EXPECT_EQ(video.frames.invalidFrames(), 0);
}

// The row's call changes its capture to 1280x720: the sender's bandwidth
// estimate, grown on our feedback, lets it send the full size at once.
TEST_P(ChromiumInteropTest, A1280x720CaptureReaches1280x720DecodedWithin5Seconds) {
  WatchedVideo video(*call);
  ASSERT_TRUE(video.stream);
  ASSERT_TRUE(video.frames.waitTotal(1, 10000));
  auto capture = [&](int width, int height) {
    Json::Value command;
    command["cmd"] = "capture";
    command["id"] = call->id();
    command["width"] = width;
    command["height"] = height;
    Json::Value reply;
    return call->chromium().request(command, &reply, 15000);
  };
  ASSERT_TRUE(capture(1280, 720));
  // The next tests of the row see the call's usual size again.
  std::shared_ptr<void> restore(nullptr, [&](void*) { EXPECT_TRUE(capture(640, 480)); });
  auto switched = Clock::now();
  // Waits longer than the bound so that the time is known either way.
  auto reached = video.frames.waitSize({1280, 720}, 30000);
  ASSERT_TRUE(reached) << "never 1280x720 in 30 s: " << video.frames.history(switched);
  auto rampMs = std::chrono::duration_cast<std::chrono::milliseconds>(*reached - switched).count();
  std::printf("[chromium] %s: 1280x720 decoded %lld ms after the capture changed (%s)\n", GetParam().name,
              static_cast<long long>(rampMs), video.frames.history(switched).c_str());
  EXPECT_LE(rampMs, 5000) << video.frames.history(switched);
}

// How long a fresh call whose capture is 1280x720 from the start takes to
// send the full size: Chromium starts at 300 kbit/s at a quarter of the size
// and steps up as its estimate and its own adaptation allow (between two
// Chromiums here about 15 s for H.264, 19 s for VP8). A measurement, not a
// bound: RTC_CHROMIUM_COLD_START=1 runs it.
TEST_P(ChromiumInteropTest, ColdStartRampTo1280x720) {
  if (!std::getenv("RTC_CHROMIUM_COLD_START")) GTEST_SKIP() << "a measurement; RTC_CHROMIUM_COLD_START=1 runs it";
  session->endCall();  // the fake camera opens at one size at a time
  std::string error;
  auto hd = session->newCall(1280, 720, &error);
  ASSERT_TRUE(hd) << error;
  auto connected = Clock::now();
  WatchedVideo video(*hd);
  ASSERT_TRUE(video.stream);
  auto reached = video.frames.waitSize({1280, 720}, 60000);
  ASSERT_TRUE(reached) << "never 1280x720 in 60 s: " << video.frames.history(connected);
  std::printf("[chromium] %s: cold start, 1280x720 decoded %lld ms after connecting (%s)\n", GetParam().name,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*reached - connected).count()),
              video.frames.history(connected).c_str());
}

// After our request the sender encodes a key frame (it counts our PLI or
// FIR), and our stream, cleared to wait for one, decodes it and goes on.
TEST_P(ChromiumInteropTest, KeyFrameRequestIsAnswered) {
  WatchedVideo video(*call);
  ASSERT_TRUE(video.stream);
  ASSERT_TRUE(video.frames.waitTotal(10, 10000));
  auto pageVideo = [&]() -> Json::Value {
    for (const Json::Value& s : call->pageStats({"outbound-rtp"}))
      if (s["kind"].asString() == "video") return s;
    return {};
  };
  const Json::Value before = pageVideo();
  ASSERT_TRUE(before.isMember("keyFramesEncoded"));
  const uint64_t decodedBefore = video.stream->stats().keyFramesDecoded;
  ASSERT_NE(video.stream->remoteSsrc(), 0u);
  ASSERT_TRUE(call->pc->clearVideoReceiveStreamBuffer(video.stream->remoteSsrc(), true));

  Json::Value after;
  EXPECT_TRUE(pollUntil(
      [&] {
        after = pageVideo();
        return after["pliCount"].asUInt64() + after["firCount"].asUInt64() >
                   before["pliCount"].asUInt64() + before["firCount"].asUInt64() &&
               after["keyFramesEncoded"].asUInt64() > before["keyFramesEncoded"].asUInt64();
      },
      10000))
      << "PLI " << after["pliCount"].asUInt64() << ", FIR " << after["firCount"].asUInt64() << ", key frames " << after["keyFramesEncoded"].asUInt64()
      << " (before " << before["keyFramesEncoded"].asUInt64() << ")";
  EXPECT_TRUE(pollUntil([&] { return video.stream->stats().keyFramesDecoded > decodedBefore; }, 10000));
  const int total = video.frames.total();
  EXPECT_TRUE(video.frames.waitTotal(total + 10, 10000)) << "frames go on after the key frame";
}

// Our statistics once audio and video packets are counted: the inbound-rtp
// objects by their kind, and the mid of each kind's track.
struct InboundStreams {
  std::shared_ptr<const StatsReport> report;
  std::map<std::string, const Stats*> byKind;
  std::map<std::string, std::string> mids;
};

InboundStreams inboundStreams(ChromiumCall& call) {
  InboundStreams found;
  pollUntil(
      [&] {
        for (const auto& transceiver : call.tracks())
          found.mids[transceiver->kind() == MediaKind::kAudio ? "audio" : "video"] = transceiver->mid().value_or("");
        return found.mids.size() == 2;
      },
      10000);
  pollUntil(
      [&] {
        found.report = statsReport(*call.pc);
        found.byKind.clear();
        for (const Stats* inbound : found.report->ofType("inbound-rtp"))
          if (inbound->number("packetsReceived").value_or(0) > 0)
            found.byKind[inbound->text("kind").value_or("")] = inbound;
        return found.byKind.size() >= 2;
      },
      10000);
  return found;
}

TEST_P(ChromiumInteropTest, InboundRtpOfAudioAndVideoCarriesKindAndMid) {
  InboundStreams streams = inboundStreams(*call);
  ASSERT_EQ(streams.mids.size(), 2u) << "a track of each kind";
  for (const char* kind : {"audio", "video"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(streams.byKind.count(kind)) << "no inbound-rtp of kind " << kind;
    EXPECT_EQ(streams.byKind[kind]->text("mid").value_or("(none)"), streams.mids[kind]);
  }
}

TEST_P(ChromiumInteropTest, InboundRtpNamesTheCodecThatArrives) {
  const std::map<std::string, std::string> expected{{"audio", "audio/opus"},
                                                    {"video", std::string("video/") + GetParam().receivedCodec}};
  InboundStreams streams = inboundStreams(*call);
  for (const auto& [kind, mime] : expected) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(streams.byKind.count(kind)) << "no inbound-rtp of kind " << kind;
    auto codecId = streams.byKind[kind]->text("codecId");
    ASSERT_TRUE(codecId);
    const Stats* codec = streams.report->get(*codecId);
    ASSERT_TRUE(codec) << "no codec object " << *codecId;
    const std::string mimeType = codec->text("mimeType").value_or("(no mimeType)");
    EXPECT_EQ(strcasecmp(mimeType.c_str(), mime.c_str()), 0) << mimeType << ", not " << mime;
  }
}

INSTANTIATE_TEST_SUITE_P(Chromium, ChromiumInteropTest, ::testing::ValuesIn(kCases), caseName);

// Text and binary messages of one size, both ways, byte for byte (the two
// sides compare SHA-256 digests of what was sent and what arrived).
class ChromiumChannelTest : public ::testing::TestWithParam<std::tuple<ChromiumCase, int>> {};

TEST_P(ChromiumChannelTest, TextAndBinaryMessagesBothWaysByteExact) {
  const auto& [row, size] = GetParam();
  RowSession& session = RowSession::of(row);
  ChromiumCall* call = session.call();
  ASSERT_TRUE(call) << session.error();
  ChannelRecorder recorder(call->channel());
  int seed = size % 251;
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    // From Chromium to us.
    Json::Value send;
    send["cmd"] = "send";
    send["id"] = call->id();
    send["size"] = size;
    send["binary"] = binary;
    send["seed"] = ++seed;
    Json::Value sent;
    const size_t arrived = recorder.messages().size();
    ASSERT_TRUE(call->chromium().request(send, &sent)) << sent["error"].asString();
    ASSERT_TRUE(recorder.waitMessages(arrived + 1));
    const DataBuffer in = recorder.messages()[arrived];
    EXPECT_EQ(in.binary, binary);
    EXPECT_EQ(in.data.size(), static_cast<size_t>(size));
    EXPECT_EQ(sha256(in.data), sent["sha256"].asString());

    // From us to Chromium.
    std::string out(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char>(binary ? (i * 13 + seed) & 0xff : 'a' + (i * 5 + seed) % 26);
    const std::string digest = sha256(out);
    ASSERT_TRUE(call->channel()->send({out, binary}));
    Json::Value got;
    EXPECT_TRUE(call->chromium().waitEvent("message", call->id(), &got, 10000,
                                           [&](const Json::Value& e) { return e["sha256"].asString() == digest; }))
        << "Chromium got no such message";
    EXPECT_EQ(got["binary"].asBool(), binary);
    EXPECT_EQ(got["size"].asInt(), size);
  }
}

std::string channelCaseName(const ::testing::TestParamInfo<std::tuple<ChromiumCase, int>>& info) {
  const int size = std::get<1>(info.param);
  const std::string amount = size % 1024 == 0 ? std::to_string(size / 1024) + "KiB" : std::to_string(size) + "B";
  return std::string(std::get<0>(info.param).name) + "_" + amount;
}

INSTANTIATE_TEST_SUITE_P(Chromium, ChromiumChannelTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(16, 65536, 262144)),
                         channelCaseName);

}  // namespace
}  // namespace rtc::test
