// The leg's pure rules: link deadlines and failed edges, the offer texts, the
// schedule arithmetic and the touch mapping, on worked values.
#include <gtest/gtest.h>

#include <limits>

#include "client/vorn/VornLegMath.h"
#include "client/vorn/VornLegShared.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornRoundAccessNetwork.h"
#include "client/vorn/VornTouch.h"
#include "vorn/link/VornLink.h"

namespace corvane {
namespace {

using vornlink::RoundMarks;

// The marks are the times of the round's start, its latest offer, the answer and the connection,
// with 0 for a step not reached. The furthest step reached picks the budget, and a long round trip
// stretches it.
TEST(VornLinkTest, ConnectDeadlineFollowsTheMarksAndTheRoundTrip) {
  struct Case {
    RoundMarks marks;
    int64_t rtt;
    int64_t deadline;
  };
  // Before an answer the step is the larger of 3,000 and three round trips: 2000 + 3 x 1500 =
  // 6500. The cap from the start grows with the round trip too, so 12000 + 4500 = 16500 is cut to
  // 1000 + 12000 = 13000. Once connected the start no longer caps: 4000 + 15000 = 19000 stands.
  const Case cases[] = {
      {{1000, 2000, 0, 0}, 0, 5000},          // latest + 3,000
      {{1000, 9000, 0, 0}, 0, 11000},         // start + 10,000 caps it
      {{1000, 2000, 0, 0}, 1500, 6500},       // latest + 4,500
      {{1000, 12000, 0, 0}, 1500, 13000},     // start + 12,000
      {{1000, 2000, 3000, 0}, 0, 11000},      // an answer without rtt: 10,000 step, capped by start
      {{0, 0, 1000, 0}, 0, 10000},            // the step 10,000 would be 11,000; start + 10,000
      {{1000, 2000, 3000, 4000}, 2000, 19000},  // connected: latest + 15,000
      {{0, 0, 0, 1000}, 4000, 25000},         // connected: 6 x 4,000
      {{0, 0, 0, 0}, 4000, 12000},            // before an answer: 3 x 4,000
  };
  for (const auto& c : cases) EXPECT_EQ(vornlink::connectDeadline(c.marks, c.rtt), c.deadline);
}

// The first offer can take seconds to create beside other work: the round
// waits for it instead of running out before it went out.
TEST(VornLinkTest, ARoundIsNotLateBeforeItsOfferWentOut) {
  struct Case {
    const char* what;
    RoundMarks marks;
    int64_t sent;
    int64_t now;
    int64_t rtt;
    int64_t deadline;
  };
  // While the offer is unsent the deadline is now + 250, so the round is looked at again until 30
  // s after its start, when it equals now. After the send, the cap counts from the send and not
  // from the start: answered at 4600, the step would give 14600, but 4400 + 10000 = 14400 is
  // earlier. An offer out at 10500 still gets its full 3,000, although start + 10,000 has nearly
  // passed.
  const Case cases[] = {
      {"not out at 3.0 s: checked again shortly", {1000, 0, 0, 0}, 0, 4000, 0, 4250},
      {"not out at 9.5 s", {1000, 0, 0, 0}, 0, 10500, 0, 10750},
      {"not out after 30 s: late", {1000, 0, 0, 0}, 0, 31000, 0, 31000},
      {"out at 3.4 s: the budget starts at the send", {1000, 4400, 0, 0}, 4400, 4500, 0, 7400},
      {"out at 3.4 s, answered at 3.6 s", {1000, 4400, 4600, 0}, 4400, 5000, 0, 14400},
      {"out at 9.5 s", {1000, 10500, 0, 0}, 10500, 10600, 0, 13500},
      {"out at 1.0 s: as before", {1000, 2000, 0, 0}, 2000, 2100, 0, 5000},
      {"out at 3.0 s: as before", {1000, 4000, 0, 0}, 4000, 4100, 0, 7000},
      {"out at 5 s with a 2 s round trip: within the first step", {1000, 6000, 0, 0}, 6000, 6100, 2000, 12000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vornlink::roundDeadline(c.marks, c.sent, c.now, c.rtt), c.deadline)
        << c.what << ": the round would end at the wrong time";
}

// The program's kind stands unless it is 0 or 1; then the system's reading,
// when it has one, and that is asked at most once a second.
TEST(VornRoundAccessNetworkTest, TheSettingIsRefinedByTheSystemsReadingAtMostOnceASecond) {
  struct Case {
    int setting;
    int system;
    int expected;
  };
  // A system reading of 0 means it has none, so setting 1 stays 1. Settings from 2 up ignore the
  // reading, as {2, 6, 2} shows.
  const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 6, 6}, {1, 0, 1}, {1, 7, 7}, {1, 5, 5},
                        {2, 6, 2}, {3, 1, 3}, {4, 7, 4}};
  for (const auto& c : cases) {
    int reads = 0;
    // A new object for each case, so no reading kept from the case before can answer for this one.
    VornRoundAccessNetwork network([&] { return ++reads, c.system; }, [] { return int64_t{1000}; });
    network.set(c.setting);
    EXPECT_EQ(network.forRound(), c.expected)
        << "setting " << c.setting << " with the system reading " << c.system << " gave " << network.forRound();
  }

  // The first call reads at 10000. At 10999 the kept reading 5 still answers although the system
  // now says 7; at 11000 a full second has passed and it is read again. The count of 2 shows that
  // the middle call did not ask the system.
  int system = 5, reads = 0;
  int64_t now = 10000;
  VornRoundAccessNetwork network([&] { return ++reads, system; }, [&] { return now; });
  network.set(1);
  EXPECT_EQ(network.forRound(), 5);
  system = 7;
  now += 999;
  EXPECT_EQ(network.forRound(), 5) << "read again within a second";
  now += 1;
  EXPECT_EQ(network.forRound(), 7);
  EXPECT_EQ(reads, 2);
}

TEST(VornLinkTest, FailedEdgesKeepFourAddressesForThirtySeconds) {
  vornlink::FailedVia via;
  // An empty address is not recorded, so it cannot take one of the four places.
  via.note("", 0);
  EXPECT_EQ(via.size(), 0u);
  // The fifth address pushes out the oldest, A.
  for (const char* address : {"A", "B", "C", "D", "E"}) via.note(address, 1000);
  EXPECT_EQ(via.header(1000), "B,C,D,E");
  // Noting a listed address again moves it to the end and renews its time. That is why B, then
  // 29,001 ms old, outlives the others at 31001.
  via.note("B", 2000);
  EXPECT_EQ(via.header(2000), "C,D,E,B");
  EXPECT_EQ(via.header(31000), "C,D,E,B");  // 30,000 ms old: still listed
  EXPECT_EQ(via.header(31001), "B");        // 30,001 ms: gone
  via.clear();
  EXPECT_EQ(via.header(31001), "");
}

TEST(VornLinkTest, CandidateAddressesAreTheFirstFourDistinctUdpOnes) {
  const std::string sdp =
      "a=candidate:1 1 TCP 100 10.0.0.9 443 typ host\r\n"
      "a=candidate:2 1 UDP 100 10.0.0.1 5000 typ host\r\n"
      "a=candidate:3 1 udp 100 10.0.0.1 5000 typ host\r\n"
      "a=candidate:4 1 UDP 100 2001:db8::1 3478 typ host\r\n"
      "a=candidate:5 1 UDP 100 10.0.0.3 5002 typ host\r\n"
      "a=candidate:bad\r\n"
      "a=candidate:6 1 UDP 100 10.0.0.4 5003 typ host\r\n"
      "a=candidate:7 1 UDP 100 10.0.0.5 5004 typ host\r\n";
  EXPECT_EQ(vornlink::candidateAddrs(sdp),
            (std::vector<std::string>{"10.0.0.1:5000", "[2001:db8::1]:3478", "10.0.0.3:5002", "10.0.0.4:5003"}));
  // Without a host or a port there is no address to give, so the text is empty.
  EXPECT_EQ(vornlink::formatAddr("", 5), "");
  EXPECT_EQ(vornlink::formatAddr("h", 0), "");
}

TEST(VornOfferTextTest, ManifestAnnouncesTheTierAndTheSendTracks) {
  struct Case {
    vornoffer::ManifestInputs in;
    const char* manifest;
  };
  // The inputs after the first flag are video, audio and the tier. Video turns on the named tier
  // alone; audio turns on its own track and also adds the cam and mic entries, which stay off.
  // With the first flag set, the whole manifest is one big entry that is off, whatever the video
  // flag says.
  const Case cases[] = {
      {{false, true, true, "big"}, "big:recv,small:recv:off,audio:recv,cam:send:off,mic:send:off,weak:recv:off"},
      {{false, true, false, "small"}, "big:recv:off,small:recv,audio:recv:off,weak:recv:off"},
      {{false, false, false, "small"}, "big:recv:off,small:recv:off,audio:recv:off,weak:recv:off"},
      {{false, true, true, "weak"}, "big:recv:off,small:recv:off,audio:recv,cam:send:off,mic:send:off,weak:recv"},
      {{true, true, false, "big"}, "big:recv:off"},
  };
  for (const auto& c : cases) EXPECT_EQ(vornoffer::buildManifest(c.in), c.manifest);
}

TEST(VornOfferTextTest, RepeatedRtpmapOfASectionIsDroppedWithItsFmtp) {
  const std::string offer =
      "v=0\r\nm=video 9 UDP 98 97\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=98\r\na=rtcp-fb:97 nack\r\n"
      "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\na=rtcp-fb:98 nack\r\nm=video 9 UDP 97\r\na=rtpmap:97 rtx/90000\r\n";
  // The second rtpmap for 97 goes together with the fmtp after it (apt=96), while the first pair
  // and the rtcp-fb lines stay. Repeats are judged within one section, so the second video section
  // keeps its own rtpmap for 97.
  EXPECT_EQ(vornoffer::dedupeRtx(offer),
            "v=0\r\nm=video 9 UDP 98 97\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=98\r\na=rtcp-fb:97 nack\r\n"
            "a=rtcp-fb:98 nack\r\nm=video 9 UDP 97\r\na=rtpmap:97 rtx/90000\r\n");
  const std::string clean = "v=0\r\nm=audio 9 UDP 111\r\na=rtpmap:111 opus/48000/2\r\n";
  EXPECT_EQ(vornoffer::dedupeRtx(clean), clean);
}

TEST(VornOfferTextTest, ClientIdStreamTypesAndH264Preferences) {
  EXPECT_EQ(vornoffer::clientId("beta"), "orvo-pc-macos/beta/1.1.98.1");
  // An empty name drops its whole path segment and leaves no double slash.
  EXPECT_EQ(vornoffer::clientId(""), "orvo-pc-macos/1.1.98.1");
  EXPECT_EQ(vornoffer::streamTypeOf("small"), "small");
  EXPECT_EQ(vornoffer::streamTypeOf("weak"), "weak");
  EXPECT_EQ(vornoffer::streamTypeOf("cam"), "inject");
  EXPECT_EQ(vornoffer::streamTypeOf("mic"), "inject");
  EXPECT_EQ(vornoffer::streamTypeOf("audio"), "big");
  const auto codecs = vornoffer::h264Preferences();
  // Stops the test here on a wrong size, since the lines below index four entries. Each H264 entry
  // is followed by the retransmission entry whose apt names its payload type.
  ASSERT_EQ(codecs.size(), 4u);
  EXPECT_EQ(codecs[0].payloadType, 98);
  EXPECT_EQ(codecs[0].parameters.at("profile-level-id"), "42e01f");
  EXPECT_EQ(codecs[1].parameters.at("apt"), "98");
  EXPECT_EQ(codecs[2].payloadType, 96);
  EXPECT_EQ(codecs[2].parameters.at("profile-level-id"), "640c1f");
  EXPECT_EQ(codecs[3].parameters.at("apt"), "96");
  EXPECT_EQ(vornoffer::viewingSessionId().size(), 16u);
  // The event travels as a string inside the outer object, so its quotes are escaped.
  EXPECT_EQ(vornoffer::eventSdk(R"({"type":"PullStreamConnected"})"),
            R"({"content":"{\"type\":\"PullStreamConnected\"}","touchType":"eventSdk"})");
}

TEST(VornOfferTextTest, SendSectionsNameTheirSsrc) {
  const std::string offer = "v=0\r\nm=video 9 UDP 98\r\na=mid:video3\r\na=sendonly\r\nm=audio 9 UDP 111\r\na=mid:audio4\r\n";
  // The ssrc lines go right after the mid line of their section. An SSRC of 0 adds none, so the
  // audio section comes back unchanged.
  EXPECT_EQ(vornoffer::announceSendSsrcs(offer, {{"video3", 42}, {"audio4", 0}}),
            "v=0\r\nm=video 9 UDP 98\r\na=mid:video3\r\na=ssrc:42 cname:vorn-leg\r\na=ssrc:42 msid:vorn-leg video3\r\n"
            "a=sendonly\r\nm=audio 9 UDP 111\r\na=mid:audio4\r\n");
}

TEST(VornLegMathTest, ServiceUrlsAreHttpsOrLoopback) {
  EXPECT_TRUE(vornServiceUrlAllowed("https://vorn.example"));
  EXPECT_TRUE(vornServiceUrlAllowed("http://127.0.0.1:8080"));
  EXPECT_TRUE(vornServiceUrlAllowed("http://localhost/x"));
  EXPECT_TRUE(vornServiceUrlAllowed("http://[::1]:9"));
  EXPECT_FALSE(vornServiceUrlAllowed("http://vorn.example"));
  EXPECT_FALSE(vornServiceUrlAllowed("http://127.0.0.1.evil.example"));
  EXPECT_FALSE(vornServiceUrlAllowed("http://localhost.evil.example"));
  EXPECT_FALSE(vornServiceUrlAllowed("ftp://127.0.0.1"));
  EXPECT_FALSE(vornServiceUrlAllowed("https://"));
}

TEST(VornLegMathTest, ShardsSchedulesAndLimits) {
  EXPECT_EQ(vornmath::shardOf(""), 0u);
  EXPECT_EQ(vornmath::shardOf("A"), 1u);
  EXPECT_EQ(vornmath::shardOf("AB"), 5u);
  EXPECT_EQ(vornmath::shardOf("pad-y"), 15u);
  // The random part is cut to a whole number from 500 to 1499 before it is doubled per attempt, so
  // attempt 1 ends at 2 x 1499 = 2998 and not 2999. The factor stops at 8, which makes attempts 3
  // and 4 alike.
  const std::pair<int64_t, int64_t> ranges[] = {{500, 1499}, {1000, 2998}, {2000, 5996}, {4000, 11992}, {4000, 11992}};
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(vornmath::reconnectDelayMs(attempt, 0.0), ranges[attempt].first);
    EXPECT_EQ(vornmath::reconnectDelayMs(attempt, 0.99999), ranges[attempt].second);
  }
  // The grace is twice the round trip, held between 6,000 and 8,000: 3500 gives 7000, and 9000
  // would give 18000 but is cut.
  EXPECT_EQ(vornmath::disconnectGraceMs(0, 0, 0, 0), 6000);
  EXPECT_EQ(vornmath::disconnectGraceMs(3500, 0, 0, 0), 7000);
  EXPECT_EQ(vornmath::disconnectGraceMs(9000, 0, 0, 0), 8000);
  EXPECT_EQ(vornmath::disconnectGraceMs(0, 0, 3500, 0), 7000);
  EXPECT_EQ(vornmath::statsPeriodMs(""), 8000);
  for (const char* pad : {"A", "EMU0004", "pad-y", "zzzzzzzzzzzzzzzzzzzz"}) {
    EXPECT_GE(vornmath::statsPeriodMs(pad), 4001);
    EXPECT_LE(vornmath::statsPeriodMs(pad), 11999);
  }
  // The limit doubles with each strike up to 120,000. It starts at 10,000 or four round trips,
  // whichever is larger: 4 x 4000 = 16000, and the fourth value would be 128000 without the
  // ceiling.
  const int64_t base0[] = {10000, 20000, 40000, 80000, 120000, 120000};
  const int64_t base4000[] = {16000, 32000, 64000, 120000, 120000};
  for (int strikes = 0; strikes < 6; ++strikes) EXPECT_EQ(vornmath::silenceLimitMs(0, strikes, "big"), base0[strikes]);
  for (int strikes = 0; strikes < 5; ++strikes)
    EXPECT_EQ(vornmath::silenceLimitMs(4000, strikes, "big"), base4000[strikes]);
  EXPECT_EQ(vornmath::silenceLimitMs(100, 0, "small"), 20000);
  // The refresh is due 300,000 ms before the expiry, but never sooner than 1,000 ms from now. An
  // expiry 240,000 ms away is already inside that margin, and so is one that has passed.
  EXPECT_EQ(vornmath::tokenRefreshDelayMs(600000, 0), 300000);
  EXPECT_EQ(vornmath::tokenRefreshDelayMs(240000, 0), 1000);
  EXPECT_EQ(vornmath::tokenRefreshDelayMs(0, 5000), 1000);
}

TEST(VornLegMathTest, TokenRefreshDelayOfExtremeExpiriesSaturates) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t expiresAt, now, delay;
  };
  // Signed overflow is undefined in C++, so the subtraction has to saturate. 0 - kMin is one more
  // than kMax and becomes kMax before the margin comes off. -1 - kMax is exactly kMin and fits,
  // yet taking 300,000 from it would overflow, so that second step needs the same care.
  const Case cases[] = {
      {kMin, 1'800'000'000'000, 1000},  // {"expires_at":-1e19} reads as the smallest int64
      {kMin, 1, 1000},
      {kMin + 1'000, 1'000, 1000},  // exactly representable: no saturation needed
      {kMin, kMax, 1000},
      {kMax, -1, kMax - 300'000},
      {kMax, kMin, kMax - 300'000},
      {kMax, 0, kMax - 300'000},
      {kMax, 1'800'000'000'000, kMax - 1'800'000'000'000 - 300'000},
      {0, kMin, kMax - 300'000},
      {-1, kMax, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vornmath::tokenRefreshDelayMs(c.expiresAt, c.now), c.delay)
        << "expiry " << c.expiresAt << " at " << c.now;
}

TEST(VornTouchTest, WorkedValuesOfTheMapping) {
  struct Case {
    float x, y;
    int vw, vh, W, H, R;
    PhoneSession::VideoPoint out;
  };
  // In the second case the picture is scaled by 0.5 to 360 x 640 and centred, leaving bars of (600
  // - 360) / 2 = 120. A touch at x = 100 lies in the left bar and is held at 0; y becomes 200. In
  // the third, (480 - 120) x 2 = 720 is held at the last pixel, 719.
  const Case cases[] = {
      {180, 320, 360, 640, 720, 1280, 0, {360, 640, 720, 1280}},
      {100, 100, 600, 640, 720, 1280, 0, {0, 200, 720, 1280}},
      {480, 640, 600, 640, 720, 1280, 0, {719, 1279, 720, 1280}},
      {320, 180, 1280, 720, 720, 1280, 0, {540, 320, 720, 1280}},
      {640, 360, 1280, 720, 1280, 720, 270, {640, 360, 1280, 720}},
      {100.7f, 50.2f, 0, 640, 720, 1280, 0, {100, 50, 0, 640}},
      {10, 10, 360, 640, 0, 0, 0, {10, 10, 360, 640}},
  };
  for (const auto& c : cases) {
    PhoneSession::TouchPoint point;
    point.x = c.x;
    point.y = c.y;
    point.viewWidth = c.vw;
    point.viewHeight = c.vh;
    // Set for all the cases; in the fourth a wide view shows a tall frame, and the touch is
    // turned: x = 720 - 180 = 540 and y = 320.
    point.autoOrient = 1;
    const auto out = mapVornTouch(point, c.W, c.H, c.R);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    // With no view width the point passes through with its fraction cut off, and with no frame
    // size the view's own size is reported as the frame.
    EXPECT_EQ(out.frameWidth, c.out.frameWidth);
    EXPECT_EQ(out.frameHeight, c.out.frameHeight);
  }
}

}  // namespace
}  // namespace corvane
