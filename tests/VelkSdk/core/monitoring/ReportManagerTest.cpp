/*
 * Checks what a report manager puts into its records and which of them it takes. Uploads are
 * switched off by an environment variable, so records stay in a temporary cache folder, where the
 * tests read them back through the same persistence object the scheduler uses. Common parameters
 * are added once in the set-up and then merged into data, event and log records under differing
 * rules. A fixed clock makes the timestamps comparable.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "core/monitoring/global_report_scheduler.h"
#include "core/monitoring/report_persistence.h"
#include "core/monitoring/velk_report_manager.h"

namespace velksdk {
namespace {

constexpr int64_t kNow = 1766000000123;

// The scheduler holds a reference to persistence_, so persistence_ must stay declared before it:
// members are built in this order and destroyed in reverse.
class VelkReportManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velk-reports-XXXXXX";
    // mkdtemp writes the final name into its argument, which is why the pattern is a local array
    // and not a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Both variables are set before the manager exists. No test initialises persistence_ itself,
    // so the cache folder has to be known by the time reporting begins.
    setenv("VELK_REPORT_CACHE_DIR", dir_.c_str(), 1);
    setenv("VELK_REPORT_OFFLINE", "1", 1);
    manager_ = std::make_unique<VelkReportManager>("s1", scheduler_, [] { return kNow; });
    manager_->AddCommonParam("app_id", "app-1");
    manager_->AddCommonParam("session_id", "s1");
    manager_->AddCommonParam("version", "1.35.0");
    manager_->AddCommonParam("platform", "4");
  }
  void TearDown() override {
    // The order matters: the manager goes before the scheduler it reports to, the scheduler stops
    // before its storage shuts down, and the folder is removed last.
    manager_.reset();
    scheduler_.Stop();
    persistence_.Shutdown();
    unsetenv("VELK_REPORT_OFFLINE");
    unsetenv("VELK_REPORT_CACHE_DIR");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  Json::Value LastEvent() {
    // Records come back in file order, so the last one is the newest. With nothing stored the
    // result is a null value.
    auto records = persistence_.LoadPendingRecords("cg_client_event");
    return records.empty() ? Json::Value() : records.back();
  }

  std::string dir_;
  ReportPersistence persistence_;
  GlobalReportScheduler scheduler_{persistence_};
  std::unique_ptr<VelkReportManager> manager_;
};

TEST_F(VelkReportManagerTest, EachKindAdmitsItsCommonFields) {
  Json::Value data(Json::objectValue);
  data["app_id"] = "own";
  ASSERT_TRUE(manager_->AddDataRecord(data));
  // In a data record the caller's own app_id wins over the common one. In the event record below
  // the common value replaces it.
  EXPECT_EQ(data["app_id"], "own");
  EXPECT_EQ(data["version"], "1.35.0");
  EXPECT_EQ(data["session_id"], "s1");
  EXPECT_EQ(data["timestamp"].asInt64(), kNow);

  Json::Value event(Json::objectValue);
  event["app_id"] = "own";
  event["brand"] = "x";
  ASSERT_TRUE(manager_->AddEventRecord(event));
  EXPECT_EQ(event["app_id"], "app-1");
  EXPECT_EQ(event["sdk_version"], "1.35.0");
  EXPECT_FALSE(event.isMember("version"));
  EXPECT_FALSE(event.isMember("session_id"));
  // These three are blank in every case here, even brand, which the caller had set to "x".
  for (const char* empty : {"brand", "model", "IMEI"}) EXPECT_EQ(event[empty], "") << empty;

  manager_->ReportLog("a line");
  auto logs = persistence_.LoadPendingRecords("cg_client_log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["content"], "a line");
  EXPECT_EQ(logs[0]["app_id"], "app-1");
  EXPECT_EQ(logs[0]["version"], "1.35.0");
}

TEST_F(VelkReportManagerTest, CustomEventFieldsByValue) {
  struct Case {
    int64_t time;
    double consume;
    int i1;
    bool hasConsume;
    bool hasI1;
  };
  // A time of 0 means the current time. A consume of 0.0 or -1.5 is left out and 12.5 is written;
  // for i1, -1 means absent while 0 is a real value.
  for (const Case& c : {Case{0, 0.0, -1, false, false}, Case{5, -1.5, 0, false, true},
                        Case{7, 12.5, 3, true, true}}) {
    manager_->ReportCustomEvent("code", "", "msg", c.time, c.consume, "", c.i1);
    Json::Value event = LastEvent();
    EXPECT_EQ(event["event_time"].asInt64(), c.time == 0 ? kNow : c.time);
    EXPECT_EQ(event.isMember("consume_time"), c.hasConsume);
    EXPECT_EQ(event.isMember("i1"), c.hasI1);
    EXPECT_FALSE(event.isMember("event_result_code"));
    EXPECT_FALSE(event.isMember("s1"));
    EXPECT_EQ(event["event_result_msg"], "msg");
  }
  const auto before = persistence_.LoadPendingRecords("cg_client_event").size();
  manager_->ReportCustomEvent("", "", "", 0, 0, "", -1);
  EXPECT_EQ(persistence_.LoadPendingRecords("cg_client_event").size(), before);
}

TEST_F(VelkReportManagerTest, LastValueOfAKeyWinsEverywhere) {
  manager_->AddCommonParam("user_id", "u1");
  manager_->AddCommonParam("user_id", "u2");
  Json::Value data(Json::objectValue);
  Json::Value event(Json::objectValue);
  manager_->AddDataRecord(data);
  manager_->AddEventRecord(event);
  EXPECT_EQ(data["user_id"], "u2");
  EXPECT_EQ(event["user_id"], "u2");
}

TEST_F(VelkReportManagerTest, TwoThousandRecordsPerCycleThenRefused) {
  for (int n = 0; n < 2000; ++n) {
    // A fresh object for each round, because AddEventRecord fills in the record it is given.
    Json::Value event(Json::objectValue);
    ASSERT_TRUE(manager_->AddEventRecord(event));
  }
  Json::Value extra(Json::objectValue);
  EXPECT_FALSE(manager_->AddEventRecord(extra));
  // Refused from memory, yet on disk.
  EXPECT_EQ(persistence_.LoadPendingRecords("cg_client_event").size(), 2001u);
}

TEST(VelkReportTimeTest, AddTimeIsLocalWithMilliseconds) {
  // The formatted time is local, so the zone is pinned to UTC, and tzset makes the C library take
  // up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-01-02 08:05:03.007 UTC
  EXPECT_EQ(ReportStrategyBase::FormatTimeString(1767341103007), "2026-01-02 08:05:03.007");
  // Zero milliseconds are still written as three digits: 10 for the date, 8 for the time, 3 for
  // the milliseconds and 2 separators make 23.
  EXPECT_EQ(ReportStrategyBase::FormatTimeString(1767341103000).size(), 23u);
}

}  // namespace
}  // namespace velksdk
