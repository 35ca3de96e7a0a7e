/*
 * Sends reports through the real scheduler to an emulated metrics host and compares what the host
 * received with what is left in the cache folder. Events go from a manager to the scheduler and
 * the disk, leave in bulk uploads once per interval and once more at the stop, and are dropped
 * from the disk when the host accepts them. The host can be told in advance how to answer, which
 * lets the tests refuse uploads. The scheduler must be configured before a manager is made or
 * Start is called.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <json/value.h>

#include "VelkEmulator.h"
#include "core/monitoring/global_report_scheduler.h"
#include "core/monitoring/report_persistence.h"
#include "core/monitoring/velk_report_manager.h"
#include "utils/crypto_utils.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

using test::VelkEmulator;
using Clock = std::chrono::steady_clock;

// The emulator's metrics host behind the scheduler; each test has its own cache folder.
class VelkReportUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator().Ready()) << emulator().Problem();
    // The emulator is shared by the tests, so documents and prepared answers left by an earlier
    // one are cleared first.
    emulator().Control("DELETE", "/velk/metrics");
    char pattern[] = "/tmp/velk-upload-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("VELK_REPORT_CACHE_DIR", dir_.c_str(), 1);
    unsetenv("VELK_REPORT_OFFLINE");
  }
  void TearDown() override {
    unsetenv("VELK_REPORT_CACHE_DIR");
    unsetenv("VELK_REPORT_OFFLINE");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static VelkEmulator& emulator() { return VelkEmulator::Shared(); }
  // The interval decides what a test sees: a short one gives several cycles within a wait, a very
  // long one leaves the upload at the stop as the only one.
  static ReportSchedulerOptions Options(int intervalMs) {
    ReportSchedulerOptions options;
    options.base_url = emulator().Address("velkMetricsHttp");
    options.interval_ms = intervalMs;
    return options;
  }
  // The host lists refused uploads too, so a document here proves that it was sent, not that it
  // was accepted.
  static Json::Value Documents() { return emulator().Control("GET", "/velk/metrics")["documents"]; }
  // Polls until at least count documents are there; more may have come by then, so a test needing
  // an exact number checks it afterwards.
  static bool WaitForDocuments(unsigned count, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (Documents().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Puts the number into the record twice, as "e7" in s1 and 7 in i1. The s1 text is what EventIds
  // later tells the events apart by.
  static void ReportEvents(VelkReportManager& manager, int from, int count) {
    for (int n = from; n < from + count; ++n)
      manager.ReportCustomEvent("test_event", "", "", 0, 0, "e" + std::to_string(n), n);
  }
  // A set drops repeats, so a size of 500 means 500 different events and not merely 500 records.
  static std::set<std::string> EventIds(const Json::Value& document) {
    std::set<std::string> ids;
    for (const Json::Value& record : document["document"]["bulk"]) ids.insert(record["s1"].asString());
    return ids;
  }

  std::string dir_;
};

TEST_F(VelkReportUploadTest, OfflineKeepsEveryEventInTheCache) {
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  ReportPersistence persistence;
  GlobalReportScheduler scheduler(persistence);
  scheduler.Configure(Options(100));
  {
    VelkReportManager manager("s-off", scheduler, {});
    ReportEvents(manager, 0, 500);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few cycles go by, none uploads
  // A stop normally uploads what is still held, so checking after it shows that the offline switch
  // covers this last upload as well.
  scheduler.Stop();
  EXPECT_EQ(Documents().size(), 0u);
  EXPECT_EQ(persistence.LoadPendingRecords("cg_client_event").size(), 500u);
}

// The offline switch is read at each start: a scheduler started again without
// it uploads what it holds when it stops.
TEST_F(VelkReportUploadTest, AStartWithoutTheOfflineSwitchUploadsAgain) {
  ReportPersistence persistence;
  GlobalReportScheduler scheduler(persistence);
  // Ten minutes is far longer than the test runs, so the one document expected below can only come
  // from the final Stop.
  scheduler.Configure(Options(600000));
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  scheduler.Start();
  scheduler.Stop();
  unsetenv("VELK_REPORT_OFFLINE");
  scheduler.Start();
  ASSERT_TRUE(scheduler.IsRunning());
  {
    VelkReportManager manager("s-again", scheduler, {});
    ReportEvents(manager, 0, 5);
  }
  scheduler.Stop();
  EXPECT_EQ(Documents().size(), 1u) << "the stop of a start without the offline switch uploaded nothing";
  EXPECT_TRUE(persistence.LoadPendingRecords("cg_client_event").empty());
}

// The cycle's time goes into the benchmark figures; here: one document, in
// the first cycle, with every event.
TEST_F(VelkReportUploadTest, OnlineSendsOneBulkPostInTheFirstCycle) {
  ReportPersistence persistence;
  GlobalReportScheduler scheduler(persistence);
  scheduler.Configure(Options(10000));
  // Taken before the manager is made, since no Start is called here and the manager is what gets
  // the scheduler going. The measured time therefore cannot come out too short.
  const auto start = Clock::now();
  VelkReportManager manager("s-on", scheduler, {});
  ReportEvents(manager, 0, 500);
  ASSERT_TRUE(WaitForDocuments(1, 20000));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The interval is 10000 ms; 100 ms are allowed for timer inaccuracy. An upload right at the
  // start would fail here.
  EXPECT_GE(elapsed, 9900);
  std::printf("first bulk upload %lld ms after the scheduler started\n", static_cast<long long>(elapsed));
  Json::Value documents = Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]["path"], "/report_metric_bulk");
  EXPECT_EQ(documents[0]["document"]["metric"], "cg_client_event");
  EXPECT_EQ(documents[0]["document"]["bulk"].size(), 500u);
  EXPECT_EQ(documents[0]["query"], "");
  // No signature key was set, so the upload carries no signature at all.
  EXPECT_TRUE(documents[0]["signature"].isNull());
  scheduler.Stop();
  EXPECT_TRUE(persistence.LoadPendingRecords("cg_client_event").empty());
}

TEST_F(VelkReportUploadTest, RefusedBatchesArriveAfterARestart) {
  // Every upload of the first run is refused, its final one at the stop included.
  Json::Value refusals;
  // One answer is used per upload. At 200 ms a cycle the 5 s wait below spans about 25 cycles, so
  // 100 refusals leave ample room for the final upload.
  for (int n = 0; n < 100; ++n) refusals["answers"].append("500");
  emulator().Control("PUT", "/velk/metrics", refusals);
  {
    ReportPersistence persistence;
    GlobalReportScheduler scheduler(persistence);
    scheduler.Configure(Options(200));
    VelkReportManager manager("s-r1", scheduler, {});
    ReportEvents(manager, 0, 500);
    ASSERT_TRUE(WaitForDocuments(1, 5000));
    scheduler.Stop();
    // The refused events must all still be on disk, as the second scheduler has no other source
    // for them.
    EXPECT_EQ(persistence.LoadPendingRecords("cg_client_event").size(), 500u);
  }
  emulator().Control("DELETE", "/velk/metrics");
  ReportPersistence persistence;
  GlobalReportScheduler scheduler(persistence);
  scheduler.Configure(Options(200));
  // There is no manager in this second run, so Start is called directly and the events can come
  // only from the cache folder.
  scheduler.Start();
  ASSERT_TRUE(WaitForDocuments(1, 5000));
  scheduler.Stop();
  std::set<std::string> accepted = EventIds(Documents()[0]);
  EXPECT_EQ(accepted.size(), 500u);
  for (int n = 0; n < 500; ++n) EXPECT_TRUE(accepted.count("e" + std::to_string(n))) << n;
  EXPECT_TRUE(persistence.LoadPendingRecords("cg_client_event").empty());
}

TEST_F(VelkReportUploadTest, OnlyCodeZeroIsAnAcceptance) {
  for (const char* answer : {"code1001", "notjson", "nocode", "deep"}) {
    emulator().Control("DELETE", "/velk/metrics");
    Json::Value body;
    // Just one bad answer is prepared: the first upload meets it, and the repeated one gets the
    // host's normal acceptance.
    body["answers"].append(answer);
    emulator().Control("PUT", "/velk/metrics", body);
    ReportPersistence persistence;
    GlobalReportScheduler scheduler(persistence);
    // Long enough that the three events go into the first cycle together.
    scheduler.Configure(Options(1000));
    VelkReportManager manager("s-code", scheduler, {});
    ReportEvents(manager, 0, 3);
    // The refused batch goes out again in the next cycle, whole.
    ASSERT_TRUE(WaitForDocuments(2, 8000)) << answer;
    scheduler.Stop();
    Json::Value documents = Documents();
    // Same events in both documents: the refused batch was neither split nor mixed with others,
    // and the cache is empty only after the second.
    EXPECT_EQ(EventIds(documents[0]), EventIds(documents[1])) << answer;
    EXPECT_EQ(EventIds(documents[1]).size(), 3u) << answer;
    EXPECT_TRUE(persistence.LoadPendingRecords("cg_client_event").empty()) << answer;
    // Empties the folder for the next answer but keeps the folder itself, since the environment
    // variable still names it. The star stands outside the quotes so that the shell expands it.
    std::system(("rm -rf '" + dir_ + "'/*").c_str());
  }
}

TEST_F(VelkReportUploadTest, SignedUploadsCarryTheWholeBodyHmacInHeaders) {
  ReportPersistence persistence;
  GlobalReportScheduler scheduler(persistence);
  ReportSchedulerOptions options = Options(200);
  // A fixed clock makes the timestamp known in advance, and with it the text that is signed.
  options.now_ms = [] { return int64_t{1766000000000}; };
  scheduler.Configure(options);
  scheduler.SetSignatureKey("test-key");
  VelkReportManager manager("s-sig", scheduler, {});
  // Longer than the 128 bytes the weak form would sign.
  manager.ReportLog(std::string(300, 'x'));
  ASSERT_TRUE(WaitForDocuments(1, 5000));
  scheduler.Stop();
  Json::Value document = Documents()[0];
  EXPECT_EQ(document["path"], "/report_log_bulk");
  EXPECT_EQ(document["query"], "");
  EXPECT_EQ(document["timestamp"], "1766000000000");
  // The body is rebuilt from the parsed document, so the comparison holds only while this
  // serialisation gives the same text as the one that was sent.
  const std::string body = StringUtil::ToJsonString(document["document"]);
  // The signed text is the timestamp, a dot and the whole body. SHA-256 gives 32 bytes, hence the
  // 64 hex digits checked next.
  EXPECT_EQ(document["signature"].asString(), CrptoUtils::HmacSha256Whole("1766000000000." + body, "test-key"));
  EXPECT_EQ(document["signature"].asString().size(), 64u);
}

}  // namespace
}  // namespace velksdk
