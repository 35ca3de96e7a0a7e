/*
 * Tests the connection probe from its pure helpers up to a live WebRTC connection. The first three
 * tests feed literal input to the null decoders, the statistics sampling and the SDP helpers. The
 * ones on VelkProbePeerTest run a factory with its connections and judge them by state, connection
 * count and captured log lines. A connection takes an answer only after its own offer, so the
 * offer tests call Initialize, then OfferOf, then SetAnswerSdp. The last test lets a ProbeNode
 * answer and samples while media flows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ProbeNode.h"
#include "core/probe/null_video_decoder.h"
#include "core/probe/probe_peer_connection.h"
#include "core/probe/probe_peer_connection_factory.h"
#include "core/probe/probe_sdp.h"
#include "core/probe/probe_session_delegate.h"
#include "support/capturing_logger.h"

namespace velksdk::probe {
namespace {

using State = ProbePeerConnection::State;

// The codec names of an offer's rtpmap lines: a bare search would also find them inside
// the random ICE credentials or stream names.
std::set<std::string> CodecsOf(const std::string& sdp) {
  // The capture ends at the slash before the clock rate: "a=rtpmap:96 H264/90000" gives "H264".
  static const std::regex rtpmap("a=rtpmap:[0-9]+ ([A-Za-z0-9-]+)/");
  std::set<std::string> names;
  // The default-constructed end is the past-the-end iterator. Several payload types of one codec
  // collapse into one name, so a set holding just H264 says nothing about how many H264 formats
  // were offered.
  for (std::sregex_iterator it(sdp.begin(), sdp.end(), rtpmap), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

rtc::Stats Entry(const std::string& id, const std::string& type, std::map<std::string, rtc::StatsValue> members) {
  rtc::Stats stats;
  stats.id = id;
  stats.type = type;
  stats.members = std::move(members);
  return stats;
}

TEST(VelkProbeDecoderTest, NullDecodersOfferTwoH264ProfilesAndDecodeNothing) {
  NullVideoDecoderFactory factory;
  const auto formats = factory.GetSupportedFormats();
  ASSERT_EQ(formats.size(), 2u);
  // The order matters, as formats[i] is compared with ids[i]: the baseline profile is offered
  // before the high one.
  const char* ids[] = {"42e01f", "640c1f"};
  for (size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(formats[i].name, "H264");
    EXPECT_EQ(formats[i].parameters, (std::map<std::string, std::string>{
                                         {"profile-level-id", ids[i]},
                                         {"level-asymmetry-allowed", "1"},
                                         {"packetization-mode", "1"}}));
  }
  // The factory hands out the same kind of decoder for any name, even one that is no codec, so a
  // missing decoder cannot stop a probe.
  for (const char* codec : {"H264", "VP8", "whatever"}) {
    auto decoder = factory.CreateVideoDecoder(SdpVideoFormat(codec));
    ASSERT_TRUE(decoder);
    EXPECT_STREQ(decoder->implementation(), "NullDecoder");
    rtc::EncodedFrame frame;
    frame.data = {0, 0, 0, 1, 0x65, 1, 2, 3};
    frame.keyFrame = true;
    // Even a frame marked as a key frame yields no picture.
    EXPECT_FALSE(decoder->decode(frame).has_value());
  }
  struct Level {
    const char *profile, *level, *id;
  };
  // The last two hex digits are ten times the level: 3.1 gives 31, which is 1f, and 5.1 gives 51,
  // which is 33. An unknown level ("9") or profile ("Extended") gives an empty id instead of a
  // guess.
  for (const Level l : {Level{"Constrained Baseline", "3.1", "42e01f"}, Level{"Constrained High", "3.1", "640c1f"},
                        Level{"High", "5.1", "640033"}, Level{"Main", "9", ""}, Level{"Extended", "3.1", ""}}) {
    EXPECT_EQ(H264ProfileLevelId(l.profile, l.level), l.id) << l.profile << " " << l.level;
  }
  ProbeTrials trials;
  EXPECT_EQ(trials.Lookup("WebRTC-DisableKeyframeRequest"), "Enabled");
  // The lookup wants the exact name: one trailing space already makes it an unknown trial, which
  // reads as empty.
  EXPECT_EQ(trials.Lookup("WebRTC-DisableKeyframeRequest "), "");
  EXPECT_EQ(trials.Lookup("WebRTC-LiteStreams-DecodeQueuePool"), "");
}

TEST(VelkProbeStatsSampleTest, SamplesFromStatisticsReports) {
  struct Case {
    const char* name;
    std::vector<rtc::Stats> entries;
    double rtt, jitter, loss;
  };
  // Reports carry seconds and samples milliseconds, so 0.025 becomes 25. The first candidate pair
  // decides even when it has no round trip time. Loss is lost / (received + lost) over the inbound
  // entries, here (4 + 6) / (90 + 10) = 0.1, with the 50 of the outbound entry left out; jitter is
  // the larger one, 12. With no packets at all the rate is 0, not a division by zero.
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0},
      {"pair without round trip, a later one with",
       {Entry("CP-a", "candidate-pair", {}), Entry("CP-b", "candidate-pair", {{"currentRoundTripTime", 0.5}})},
       0, 0, 0},
      {"first pair counts", {Entry("CP-a", "candidate-pair", {{"currentRoundTripTime", 0.025}}),
                             Entry("CP-b", "candidate-pair", {{"currentRoundTripTime", 0.5}})},
       25, 0, 0},
      {"loss over all inbound, worst jitter",
       {Entry("IT-1", "inbound-rtp", {{"packetsReceived", uint64_t{60}}, {"packetsLost", int64_t{4}}, {"jitter", 0.004}}),
        Entry("IT-2", "inbound-rtp", {{"packetsReceived", uint64_t{30}}, {"packetsLost", int64_t{6}}, {"jitter", 0.012}}),
        Entry("OT-1", "outbound-rtp", {{"packetsLost", int64_t{50}}})},
       0, 12, 0.1},
      {"negative loss is none", {Entry("IT-1", "inbound-rtp", {{"packetsReceived", uint64_t{10}}, {"packetsLost", int64_t{-3}}})},
       0, 0, 0},
      {"nothing received", {Entry("IT-1", "inbound-rtp", {{"jitter", 0.001}})}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    rtc::StatsReport report;
    for (const auto& entry : c.entries) report.add(entry);
    // The connect time and the sample time are passed through unchanged, whatever the report
    // holds.
    const ProbeStats stats = ProbePeerConnection::SampleFromReport(report, 321, 777);
    EXPECT_NEAR(stats.rtt_ms, c.rtt, 1e-9) << c.name;
    EXPECT_NEAR(stats.jitter_ms, c.jitter, 1e-9) << c.name;
    EXPECT_NEAR(stats.loss_rate, c.loss, 1e-9) << c.name;
    EXPECT_EQ(stats.connect_time_ms, 321) << c.name;
    EXPECT_EQ(stats.sample_time_ms, 777) << c.name;
  }
  rtc::StatsReport report;
  // Index 3 is the loss case; a row inserted before it would shift the index and break the totals
  // expected below.
  for (const auto& entry : cases[3].entries) report.add(entry);
  uint32_t received = 0;
  int32_t lost = 0;
  // The optional outputs return the raw totals behind the rate: 60 + 30 received and 4 + 6 lost.
  ProbePeerConnection::SampleFromReport(report, 0, 0, &received, &lost);
  EXPECT_EQ(received, 90u);
  EXPECT_EQ(lost, 10);
}

TEST(VelkProbeSdpTest, SdpChecksAndMaskedLogLines) {
  std::string problem;
  EXPECT_TRUE(ParseSdpText("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n", &problem));
  EXPECT_FALSE(ParseSdpText("", &problem));
  EXPECT_EQ(problem, "missing v= line");
  EXPECT_FALSE(ParseSdpText("v=0\r\ns=-\r\n", &problem));
  EXPECT_EQ(problem, "no media section");
  EXPECT_EQ(MaskSecret("abcdefgh"), "****efgh");
  // The last four characters stay readable, but a secret of three is masked whole, since showing
  // its tail would show all of it.
  EXPECT_EQ(MaskSecret("abc"), "***");

  auto log = velksdk::test::CapturingLogger::Install();
  ProbeLogEnabled() = true;
  // The password has 22 characters, so 18 are masked and "1234" stays. The last line ends in a
  // bare LF where the others end in CRLF, and both must split cleanly.
  LogSdpLines("v=0\r\na=ice-ufrag:uf\r\na=ice-pwd:verysecretpassword1234\r\n\r\nm=video 9 x 96\n");
  // The switch outlives this test, so it is turned off again by hand; the fixture below does that
  // in TearDown.
  ProbeLogEnabled() = false;
  EXPECT_FALSE(log->AnyContains("verysecret"));
  EXPECT_TRUE(log->AnyContains("  SDP> a=ice-pwd:******************1234"));
  EXPECT_TRUE(log->AnyContains("  SDP> m=video 9 x 96"));
  EXPECT_EQ(log->Matching("  SDP> ").size(), 4u);  // the empty line is left out
}

// The offer of `pc`. It is given up after its 5 s, which a loaded machine may
// take: after a failure that logged that timeout a fresh connection to the
// same domain tries again, five times at most.
std::string OfferOf(std::shared_ptr<ProbePeerConnection>& pc, const std::string& domain,
                    ProbePeerConnectionFactory& factory, velksdk::test::CapturingLogger& log) {
  const std::string timedOut = "Failed to create SDP offer for " + domain + " (waited";
  // Time-outs logged earlier for this domain are counted first, so that only a new one can justify
  // another try.
  size_t timeouts = log.Matching(timedOut).size();
  std::string offer = pc->CreateOfferAndGetSdp();
  // An empty offer without a new time-out line ends the loop at once: that is a real failure and
  // the caller has to see it.
  for (int tries = 1; offer.empty() && tries < 5 && log.Matching(timedOut).size() > timeouts; ++tries) {
    timeouts = log.Matching(timedOut).size();
    // A connection that failed cannot offer again, hence a new object. It replaces the caller's
    // through the reference, so callbacks set on the old one are gone; set them after this call.
    pc = std::make_shared<ProbePeerConnection>(domain, &factory);
    offer = pc->CreateOfferAndGetSdp();
  }
  return offer;
}

// Gives each test a capturing logger and switches probe logging on for its duration, because many
// expectations here are about log lines.
class VelkProbePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = velksdk::test::CapturingLogger::Install();
    ProbeLogEnabled() = true;
  }
  void TearDown() override { ProbeLogEnabled() = false; }
  std::shared_ptr<velksdk::test::CapturingLogger> log_;
};

TEST_F(VelkProbePeerTest, FactoryLifecycle) {
  ProbePeerConnectionFactory never;
  never.Dispose();  // never initialised: nothing
  EXPECT_FALSE(never.IsInitialized());
  EXPECT_EQ(never.CreatePeerConnection({}, nullptr), nullptr);
  EXPECT_TRUE(log_->AnyContains("CreatePeerConnection: factory not initialized"));

  ProbePeerConnectionFactory factory;
  ASSERT_TRUE(factory.Initialize());
  // A second call succeeds without doing the work again: the start line is logged once.
  EXPECT_TRUE(factory.Initialize());
  EXPECT_TRUE(log_->AnyContains("Already initialized"));
  EXPECT_EQ(log_->Matching("Initializing ProbePeerConnectionFactory").size(), 1u);
  factory.Dispose();
  EXPECT_FALSE(factory.IsInitialized());
}

// Walks one connection from IDLE through CONNECTING and FAILED to CLOSED and tries the calls that
// each state must refuse.
TEST_F(VelkProbePeerTest, OfferAndAnswerStates) {
  ProbePeerConnection early("early.node", nullptr);
  EXPECT_EQ(early.CreateOfferAndGetSdp(), "");
  EXPECT_EQ(early.GetState(), State::FAILED);
  EXPECT_TRUE(log_->AnyContains("Factory not initialized for early.node"));

  ProbePeerConnectionFactory factory;
  ASSERT_TRUE(factory.Initialize());
  auto pc = std::make_shared<ProbePeerConnection>("a.node", &factory);
  // The answer is refused for the state, not for its text, and the connection stays IDLE, so it
  // can still make its offer below.
  EXPECT_FALSE(pc->SetAnswerSdp("v=0\r\nm=video 9 x 96\r\n"));  // no offer yet
  EXPECT_TRUE(log_->AnyContains("SetAnswerSdp called in non-CONNECTING state for a.node"));
  EXPECT_EQ(pc->GetState(), State::IDLE);

  std::atomic<int> zeros{0};
  // Without a connection the callback runs inside the call with a zero sample. That is why the
  // counter can be read on the next line without waiting.
  pc->CollectStats([&](const ProbeStats& stats) { zeros += stats.rtt_ms == 0 && stats.loss_rate == 0; });
  EXPECT_EQ(zeros, 1);  // at once, not connected
  pc->CollectStats({});

  const std::string offer = OfferOf(pc, "a.node", factory, *log_);
  ASSERT_FALSE(offer.empty());
  EXPECT_EQ(pc->GetState(), State::CONNECTING);
  EXPECT_NE(offer.find("m=video"), std::string::npos) << offer;
  EXPECT_NE(offer.find("a=recvonly"), std::string::npos) << offer;
  EXPECT_EQ(offer.find("m=audio"), std::string::npos) << offer;
  EXPECT_EQ(offer.find("m=application"), std::string::npos) << offer;
  EXPECT_EQ(CodecsOf(offer), std::set<std::string>{"H264"}) << offer;
  // One even after retries in OfferOf, because an abandoned connection closes when its last
  // reference goes.
  EXPECT_EQ(factory.PeerConnectionCount(), 1u);
  EXPECT_EQ(pc->CreateOfferAndGetSdp(), "");  // twice: refused, state kept
  EXPECT_EQ(pc->GetState(), State::CONNECTING);
  const size_t pwdAt = offer.find("a=ice-pwd:");
  ASSERT_NE(pwdAt, std::string::npos);
  // The prefix "a=ice-pwd:" is 10 characters long; the value runs from there to the end of the
  // line.
  const std::string pwd = offer.substr(pwdAt + 10, offer.find_first_of("\r\n", pwdAt) - pwdAt - 10);
  // An empty or very short password would make the search of the log below prove nothing.
  ASSERT_GT(pwd.size(), 8u);
  EXPECT_FALSE(log_->AnyContains(pwd));  // logged masked only

  EXPECT_FALSE(pc->SetAnswerSdp("not an sdp"));
  EXPECT_EQ(pc->GetState(), State::FAILED);
  EXPECT_TRUE(log_->AnyContains("Failed to parse SDP answer: missing v= line for a.node"));
  // The offer is well-formed SDP, so it is the FAILED state that turns it away.
  EXPECT_FALSE(pc->SetAnswerSdp(offer));  // after a failure: refused
  pc->Close();
  // Closing twice does the work once, as the single log line below shows.
  pc->Close();
  EXPECT_EQ(pc->GetState(), State::CLOSED);
  EXPECT_EQ(log_->Matching("Closing probe connection to a.node").size(), 1u);
  EXPECT_EQ(factory.PeerConnectionCount(), 0u);
  EXPECT_EQ(pc->CreateOfferAndGetSdp(), "");  // a closed connection never starts again

  // Destroying an unclosed connection closes it.
  {
    // This is the only owner, so the end of the block destroys the connection.
    auto other = std::make_shared<ProbePeerConnection>("b.node", &factory);
    ASSERT_FALSE(OfferOf(other, "b.node", factory, *log_).empty());
    EXPECT_EQ(factory.PeerConnectionCount(), 1u);
  }
  EXPECT_EQ(factory.PeerConnectionCount(), 0u);
  EXPECT_TRUE(log_->AnyContains("Destroyed for domain: b.node"));
}

TEST_F(VelkProbePeerTest, AnswerOnlyStart) {
  ProbePeerConnectionFactory factory;
  ASSERT_TRUE(factory.Initialize());
  ProbePeerConnection bad("bad.node", &factory);
  // Text that fails the SDP checks moves the connection to FAILED and leaves nothing registered
  // with the factory.
  EXPECT_FALSE(bad.Start("garbage"));
  EXPECT_EQ(bad.GetState(), State::FAILED);
  EXPECT_EQ(factory.PeerConnectionCount(), 0u);
  EXPECT_FALSE(bad.Start("v=0\r\nm=video 9 x 96\r\n"));  // not IDLE any more
  EXPECT_TRUE(log_->AnyContains("Start called in non-IDLE state for bad.node"));
}

// The real thing: a node in this process answers, ICE connects without our
// candidates in the offer, statistics come from the live connection.
TEST_F(VelkProbePeerTest, ConnectsToANodeAndSamples) {
  test::ProbeNode node;
  // Declared before the connection, which is given its address: locals are destroyed in reverse
  // order, so the connection goes first.
  ProbePeerConnectionFactory factory;
  ASSERT_TRUE(factory.Initialize());
  auto pc = std::make_shared<ProbePeerConnection>("live.node", &factory);
  rtc::test::Waiter waiter;
  int connected = 0;
  std::vector<std::string> failures;
  const std::string offer = OfferOf(pc, "live.node", factory, *log_);
  ASSERT_FALSE(offer.empty());
  // On the connection that made the offer: ICE starts with the answer.
  pc->SetOnConnected([&] { waiter.update([&] { ++connected; }); });
  // The callbacks may run on another thread, so they change the shared variables inside
  // waiter.update, which also wakes the wait below.
  pc->SetOnFailed([&](const std::string& reason) { waiter.update([&] { failures.push_back(reason); }); });
  EXPECT_EQ(offer.find("a=candidate"), std::string::npos);  // as created, before gathering
  std::string error;
  const std::string answer = node.Answer(offer, &error);
  ASSERT_FALSE(answer.empty()) << error;
  ASSERT_TRUE(pc->SetAnswerSdp(answer));
  EXPECT_TRUE(log_->AnyContains("has_candidate=YES"));
  // Waiting for either outcome lets a failure end the test early with its reason instead of using
  // up the 20 s.
  ASSERT_TRUE(waiter.waitFor([&] { return connected > 0 || !failures.empty(); }, 20000));
  ASSERT_TRUE(failures.empty()) << failures[0];
  EXPECT_TRUE(pc->IsConnected());
  EXPECT_GT(pc->GetConnectTimeMs(), 0);
  EXPECT_EQ(pc->GetLatestStats().connect_time_ms, pc->GetConnectTimeMs());

  // Samples until media has arrived: loss is a rate, jitter is measured.
  std::atomic<bool> onCaller{false};
  bool sampled = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  ProbeStats last;
  while (!sampled && std::chrono::steady_clock::now() < until) {
    // Made anew for each round, so an earlier sample cannot satisfy this round's wait.
    std::atomic<bool> got{false};
    const auto caller = std::this_thread::get_id();
    pc->CollectStats([&](const ProbeStats& stats) {
      if (std::this_thread::get_id() == caller) onCaller = true;
      waiter.update([&] {
        last = stats;
        got = true;
      });
    });
    ASSERT_TRUE(waiter.waitFor([&] { return got.load(); }, 5000));
    {
      // The last sample is written under this mutex by the callback, so it is read under it too.
      std::lock_guard<std::mutex> lock(waiter.mutex());
      // Jitter above zero needs received media; the first samples after connecting may still lack
      // it, which is why the loop goes on.
      sampled = log_->AnyContains("Stats for live.node") && last.jitter_ms > 0;
    }
    if (!sampled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(sampled);
  EXPECT_FALSE(onCaller);  // delivered on the signalling thread
  EXPECT_GE(last.loss_rate, 0);
  // A value above 1 here would mean a percentage or a packet count instead of a rate.
  EXPECT_LT(last.loss_rate, 0.5);
  EXPECT_EQ(last.connect_time_ms, pc->GetConnectTimeMs());
  EXPECT_EQ(connected, 1);

  // Frames arrive, none is decoded, and no key frame is asked of the node.
  ASSERT_EQ(factory.PeerConnections().size(), 1u);
  std::shared_ptr<rtc::PeerConnection> raw = factory.PeerConnections()[0];
  double received = 0, decoded = 0, requests = 0;
  const auto framesUntil = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (received < 10 && std::chrono::steady_clock::now() < framesUntil) {
    auto report = rtc::test::statsReport(*raw);
    ASSERT_TRUE(report);
    // The report's counters are totals since the start, so the sums begin at zero for each report;
    // carrying them over would count frames twice.
    received = decoded = requests = 0;
    for (const rtc::Stats* s : report->ofType("inbound-rtp")) {
      received += s->number("framesReceived").value_or(0);
      decoded += s->number("framesDecoded").value_or(0);
      // PLI and FIR are the two RTCP messages by which a receiver asks for a key frame.
      requests += s->number("pliCount").value_or(0) + s->number("firCount").value_or(0);
    }
    if (received < 10) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(received, 10);
  EXPECT_EQ(decoded, 0);
  EXPECT_EQ(requests, 0);

  pc->Close();
  EXPECT_FALSE(pc->IsConnected());
  std::atomic<int> after{0};
  // After Close the callback runs at once with a zero sample again, as it did before connecting.
  pc->CollectStats([&](const ProbeStats& stats) { after += stats.jitter_ms == 0; });
  EXPECT_EQ(after, 1);
  // Closing on purpose neither repeats the connected callback nor counts as a failure.
  EXPECT_EQ(connected, 1);
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace velksdk::probe
