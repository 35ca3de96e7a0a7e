/*
 * Checks the settings a peer-connection factory reads, then builds real factories and watches them
 * from outside. The first tests feed option lists, trial values and log levels through static
 * helpers and compare tables of results. The later ones start and dispose factories, judging them
 * by their return values, captured log lines and the names of the process's threads. Field trials
 * and the option list belong to the whole process, so what one test or the environment has set can
 * decide whether another can run; those tests skip themselves or branch.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../../support/capturing_logger.h"
#include "ProcessCounters.h"
#include "core/peer/field_trials.h"
#include "core/peer/peer_connection_factory.h"
#include "core/peer/per_session_key_value_config.h"
#include "core/peer/webrtc_log_sink.h"

namespace velksdk {
namespace {

// Polls until the name turns up, so use it only for threads that should exist. The match is a
// substring of the joined names: a search for velk_f2-dec1 would also be met by velk_f2-dec10.
bool HasThread(const std::string& name) {
  return orvo::test::waitUntil(
      [&] { return orvo::test::threadNames().find(name) != std::string::npos; });
}

TEST(LiteOptionsTest, OptionListChoosesTheOptionalLiteTrials) {
  struct Row {
    const char* value;
    bool rtcp, pool, coalesce;
  } rows[] = {
      {"all", true, false, true},    // each option's default
      {"0", false, false, false},
      {"pool", false, true, false},
      {"rtcp,pool,coalesce", true, true, true},
      {"coalesce,rtcp", true, false, true},
      {"Pool", false, false, false},  // exact, case-sensitive
      {" rtcp", false, false, false},  // spaces are not trimmed
      {"", false, false, false},
  };
  for (const Row& row : rows) {
    // The last argument is the option's default, and in this table only "all" returns it. A list
    // that names options switches off the rest: "pool" gives rtcp false although its default is
    // true.
    EXPECT_EQ(PerSessionKeyValueConfig::LiteOptEnabledIn(row.value, "rtcp", true), row.rtcp) << row.value;
    EXPECT_EQ(PerSessionKeyValueConfig::LiteOptEnabledIn(row.value, "pool", false), row.pool) << row.value;
    EXPECT_EQ(PerSessionKeyValueConfig::LiteOptEnabledIn(row.value, "coalesce", true), row.coalesce)
        << row.value;
  }
}

TEST(LiteOptionsTest, LiteSessionsAnswerTheReceivePathTrialsOthersAskTheProcess) {
  // The expected values assume the default options, rtcp and coalesce on and pool off. With the
  // list set to pool, the rows for SSRC routing, task coalescing and the queue pool would all come
  // out differently.
  if (std::getenv("VELK_WEBRTC_LITE_OPT")) GTEST_SKIP() << "the option list is set for this process";
  const PerSessionKeyValueConfig lite(true);
  const PerSessionKeyValueConfig normal(false);
  struct Row {
    const char* key;
    const char* liteValue;
  } rows[] = {
      {"WebRTC-ForcePlayoutDelay", "min_ms:0,max_ms:0"},
      {"WebRTC-MaxWaitForKeyFrame", "max_keyframe_ms:30000,max_frame_ms:60000"},
      {"WebRTC-LowLatencyRenderer", "Enabled"},
      {"WebRTC-LiteStreams-DisablePLI", "Enabled"},
      {"WebRTC-LiteStreams-DisableNACK", "Enabled"},
      {"WebRTC-LiteStreams-RtcpSsrcRouting", "Enabled"},
      {"WebRTC-LiteStreams-CoalesceTransportTasks", "Enabled"},
      {"WebRTC-LiteStreams-DecodeQueuePool", ""},  // off by default: from the process
      {"WebRTC-LiteStreams-DisableNACK-x", ""},
      {"webrtc-forceplayoutdelay", ""},
  };
  for (const Row& row : rows) {
    // Keys must match whole and by case: the one with -x appended and the lower-case one get no
    // lite value.
    EXPECT_EQ(lite.Lookup(row.key), row.liteValue) << row.key;
    // Compared with the live process value, not a constant, because a factory built by an earlier
    // test may already have set trials.
    EXPECT_EQ(normal.Lookup(row.key), FieldTrials::FindFullName(row.key)) << row.key;
  }
}

TEST(PeerConnectionFactoryTest, TrialValuesAsTheStackReadsThem) {
  struct Pool {
    const char* value;
    int size;
  } pools[] = {{"Enabled", 4}, {"Enabled-8", 8}, {"Enabled-100", 32}, {"Enabled-0", 1},
               {"Enabled-x", 1}, {"Enabled-", 4}, {"Enabledfoo", 4}, {"enabled", 0},
               {"Disabled", 0}, {"", 0}};
  // A value starting with "Enabled" gives 4 queues unless a dash and more text follow. That number
  // is held between 1 and 32, so 100 becomes 32 and 0 becomes 1, and text that is no number also
  // ends at 1. Any other beginning, lower case included, gives 0, meaning no pool.
  for (const Pool& row : pools) EXPECT_EQ(PeerConnectionFactory::DecodeQueuePoolSize(row.value), row.size) << row.value;
  EXPECT_EQ(PeerConnectionFactory::ForcedPlayoutDelayMs("min_ms:0,max_ms:0"), 0);
  // The upper bound is the one that counts: min 10 with max 40 gives 40. Without max_ms the answer
  // is -1, which stays distinct from 0, a real delay of nothing.
  EXPECT_EQ(PeerConnectionFactory::ForcedPlayoutDelayMs("min_ms:10,max_ms:40"), 40);
  EXPECT_EQ(PeerConnectionFactory::ForcedPlayoutDelayMs("min_ms:10"), -1);
  EXPECT_EQ(PeerConnectionFactory::ForcedPlayoutDelayMs(""), -1);
  EXPECT_TRUE(PerSessionKeyValueConfig::IsEnabled("Enabled-8"));
  EXPECT_FALSE(PerSessionKeyValueConfig::IsEnabled("enabled"));
}

TEST(PeerConnectionFactoryTest, LibraryLevelChoosesWhichLayerLinesAreForwarded) {
  struct Row {
    int level;
    bool forwarded;
    rtc::LogSeverity minimum;
  } rows[] = {{0, true, rtc::LogSeverity::kVerbose}, {1, true, rtc::LogSeverity::kInfo},
              {2, false, rtc::LogSeverity::kVerbose}, {3, true, rtc::LogSeverity::kWarning},
              {4, true, rtc::LogSeverity::kError}, {9, true, rtc::LogSeverity::kWarning}};
  for (const Row& row : rows) {
    rtc::LogSeverity minimum = rtc::LogSeverity::kVerbose;
    EXPECT_EQ(WebrtcLogSink::MinimumSeverity(row.level, &minimum), row.forwarded) << row.level;
    // The severity is compared only when lines are forwarded. Level 2 forwards nothing, and the
    // unknown level 9 falls back to warnings.
    if (row.forwarded) {
      EXPECT_EQ(minimum, row.minimum) << row.level;
    }
  }
  auto logger = test::CapturingLogger::Install(0);
  auto sink = std::make_shared<WebrtcLogSink>();
  rtc::LogCallback forward = WebrtcLogSink::Callback(sink, rtc::LogSeverity::kWarning);
  forward(rtc::LogSeverity::kInfo, "dropped info");
  forward(rtc::LogSeverity::kWarning, "kept warning");
  forward(rtc::LogSeverity::kError, "kept error");
  ASSERT_EQ(logger->Matching("dropped info").size(), 0u);
  ASSERT_EQ(logger->Matching("kept warning").size(), 1u);
  // A warning arrives as level 3 and an error as level 4, while text passed straight to
  // OnLogMessage carries no severity and is logged at 0.
  EXPECT_EQ(logger->Matching("kept warning")[0].level, 3);
  EXPECT_EQ(logger->Matching("kept warning")[0].tag, "[_WebRTC]");
  EXPECT_EQ(logger->Matching("kept error")[0].level, 4);
  sink->OnLogMessage("plain");
  EXPECT_EQ(logger->Matching("plain")[0].level, 0);
}

TEST(PeerConnectionFactoryTest, LifecycleAnswersEveryCallInEveryState) {
  auto logger = test::CapturingLogger::Install(0);
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  PeerConnectionFactoryConfig config;
  config.stream_optimization = true;
  // Held by pointer so that reset() further down can run the destructor at a chosen moment.
  auto factory = std::make_unique<PeerConnectionFactory>("f1", config);
  EXPECT_FALSE(factory->CreatePeerConnection({}, nullptr));
  EXPECT_FALSE(logger->Matching("CreatePeerConnection() Factory not initialized").empty());
  ASSERT_TRUE(factory->Initialize());
  EXPECT_TRUE(factory->Initialize());
  EXPECT_EQ(logger->Matching("PeerConnectionFactory already initialized").size(), 1u);
  // Each thread names itself once it runs.
  EXPECT_TRUE(HasThread("rtc_worker_f1"));
  // Without the pool trial the session decodes on one queue.
  EXPECT_TRUE(HasThread("velk_f1-dec0"));
  EXPECT_EQ(orvo::test::threadNames().find("velk_f1-dec1"), std::string::npos);

  auto pc = factory->CreatePeerConnection({}, nullptr);
  ASSERT_TRUE(pc);
  // Stream optimisation would turn encryption off: refused, the connection stays encrypted.
  EXPECT_EQ(logger->Matching("Stream optimisation asks to disable DTLS-SRTP and GCM: refused").size(), 1u);
  EXPECT_EQ(factory->PeerConnectionCount(), 1u);
  auto second = factory->CreatePeerConnection({}, nullptr);
  // Two connections are counted by now. Disposing one closes it and leaves 1, and the second stays
  // open on purpose so that Dispose has something to close.
  factory->DisposePeerConnection(pc);
  EXPECT_TRUE(pc->isClosed());
  EXPECT_EQ(factory->PeerConnectionCount(), 1u);
  EXPECT_TRUE(factory->DrainMediaTaskQueues());
  EXPECT_TRUE(factory->WaitFactoryThreadsDrained());

  factory->Dispose();
  EXPECT_TRUE(second->isClosed());
  EXPECT_EQ(factory->PeerConnectionCount(), 0u);
  EXPECT_FALSE(factory->IsInitialized());
  EXPECT_FALSE(factory->CreatePeerConnection({}, nullptr));
  factory->Dispose();  // nothing more
  EXPECT_EQ(logger->Matching("PeerConnectionFactory disposed, session: f1").size(), 1u);
  // A disposed factory builds a fresh stack.
  EXPECT_TRUE(factory->Initialize());
  // The destructor disposes the rebuilt stack, which raises the count of log lines from 1 to 2.
  // The repeated Dispose before it added none.
  factory.reset();
  EXPECT_EQ(logger->Matching("PeerConnectionFactory disposed, session: f1").size(), 2u);
  EXPECT_TRUE(orvo::test::waitUntil(
      [] { return orvo::test::threadNames().find("rtc_worker_f1") == std::string::npos; }));
}

// The first factory of the process that builds its stack decides for every later one.
TEST(PeerConnectionFactoryTest, FirstFactoryFixesTheProcessWideTrials) {
  if (FieldTrials::Initialized()) GTEST_SKIP() << "an earlier test of this process built a stack";
  auto logger = test::CapturingLogger::Install(0);
  PeerConnectionFactoryConfig lite;
  lite.lite_streams_optimization = true;
  PeerConnectionFactory first("f3", lite);
  ASSERT_TRUE(first.Initialize());
  // Key and value alternate, each ended by a slash, so this string holds two trials.
  const std::string both = "WebRTC-Bwe-LossBasedControl/Disabled/WebRTC-SendSideBwe-WithOverhead/Disabled/";
  EXPECT_EQ(FieldTrials::Current(), both);
  EXPECT_EQ(FieldTrials::FindFullName("WebRTC-SendSideBwe-WithOverhead"), "Disabled");
  EXPECT_EQ(PerSessionKeyValueConfig(false).Lookup("WebRTC-Bwe-LossBasedControl"), "Disabled");
  // A default configuration, unlike the first: the unchanged string and the single log line show
  // that its own settings no longer matter.
  PeerConnectionFactory later("f4", PeerConnectionFactoryConfig{});
  ASSERT_TRUE(later.Initialize());
  EXPECT_EQ(FieldTrials::Current(), both);
  EXPECT_EQ(logger->Matching("Field trials initialized (static, once): ").size(), 1u);
}

// Runs as its own test entry with VELK_WEBRTC_LITE_OPT=pool (the list is read once per process).
TEST(PeerConnectionFactoryTest, LiteDecodeQueuesFollowThePoolOption) {
  auto logger = test::CapturingLogger::Install(0);
  const char* options = std::getenv("VELK_WEBRTC_LITE_OPT");
  const bool pool = options && std::string(options) == "pool";
  PeerConnectionFactoryConfig config;
  config.lite_streams_optimization = true;
  PeerConnectionFactory factory("f2", config);
  ASSERT_TRUE(factory.Initialize());
  EXPECT_TRUE(HasThread("velk_f2-dec0"));
  if (pool) {
    // Waiting for the last of the eight queues, dec0 to dec7, lets the single snapshot below be
    // trusted to contain it. Without the option the same snapshot must lack dec7.
    EXPECT_TRUE(HasThread("velk_f2-dec7"));
  }
  const std::string threads = orvo::test::threadNames();
  EXPECT_EQ(logger->Matching("Decoding queue pool enabled, size=8").size(), pool ? 1u : 0u);
  EXPECT_EQ(threads.find("velk_f2-dec7") != std::string::npos, pool) << threads;
  EXPECT_EQ(threads.find("velk_f2-dec8"), std::string::npos) << threads;
}

}  // namespace
}  // namespace velksdk
