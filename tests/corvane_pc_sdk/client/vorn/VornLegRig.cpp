/*
 * Drives test legs against one emulator that a whole suite shares. The suite setup starts it, each
 * test's setup clears the scenario, faults and journal left by the test before, and each teardown
 * stops the leg. A test builds an access string, starts a leg with it and then polls what the
 * emulator journalled through the helpers here. Since the emulator outlives the tests, a leg still
 * running after its test could write into the next one's journal, which is why stopping waits for
 * the release.
 */
#include "VornLegRig.h"

#include <cstdlib>
#include <map>

#include "core/engine/AESUtil.h"
#include "core/engine/ConfigUtil.h"
#include "vorn/VornAccessInfo.h"
#include "vorn/VornJson.h"

namespace corvane::test {

fakes::EmulatorRun* VornLegTest::emulator_ = nullptr;

void VornLegTest::SetUpTestSuite() {
  // The final 0 keeps a value already set in the environment, so a run can choose another address.
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  emulator_ = new fakes::EmulatorRun();
  ASSERT_TRUE(emulator_->start(CRV_EMULATOR_FIXTURE));
  ConfigUtil::instance()->setCaFile(emulator_->address("caFile"));
}

void VornLegTest::TearDownTestSuite() {
  delete emulator_;
  emulator_ = nullptr;
}

void VornLegTest::SetUp() {
  emulator_->control("DELETE", "/vorn/scenario");
  emulator_->clearFaults();
  emulator_->clearJournal();
}

// Runs after a failed assertion too; stopLeg returns at once when the test has already released
// its leg.
void VornLegTest::TearDown() { stopLeg(leg_); }

std::string VornLegTest::accessInfo(const std::string& room, int64_t expiresInMs) {
  // The expiry is an absolute epoch time, hence the system clock and not the steady one that
  // waitUntil measures spans with.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  Json::Value info(Json::objectValue);
  info["base_url"] = emulator_->address("vorn");
  info["token"] = "vt-test";
  info["refresh_token"] = "vr-test";
  info["expires_at"] = Json::Int64(now + expiresInMs);
  info["room_id"] = room;
  info["uid"] = "u-test";
  return AESUtil::Base64Encode(vornWriteCompact(info));
}

std::string VornLegTest::accessInfoWithoutExpiry(const std::string& room) {
  Json::Value info;
  if (!parseJson(AESUtil::Base64Decode(accessInfo(room)), info)) return {};
  info.removeMember("expires_at");
  return AESUtil::Base64Encode(vornWriteCompact(info));
}

std::shared_ptr<VornRtcClient> VornLegTest::makeLeg(const std::string& pad) {
  PhoneConfig config;
  config.padCode = pad;
  config.eventUid = "ev-" + pad;
  auto leg = std::make_shared<VornRtcClient>(config);
  leg->initCallbackContext();
  leg->setSessionObserver(&observer_);
  leg->setVideoSink(&sink_);
  return leg;
}

void VornLegTest::startLeg(const std::shared_ptr<VornRtcClient>& leg, const std::string& info) {
  leg->start("", "", "", "", info, "", "");
}

void VornLegTest::stopLeg(std::shared_ptr<VornRtcClient>& leg) {
  if (!leg) return;
  // The observer and sink belong to the fixture and were handed over by address, so they are
  // detached first: the leg can outlive this call if the wait below runs out.
  leg->setSessionObserver(nullptr);
  leg->setVideoSink(nullptr);
  leg->stop();
  // The close step holds the leg until the connection is closed.
  std::weak_ptr<VornRtcClient> weak = leg;
  leg.reset();
  waitUntil([&] { return weak.expired(); }, std::chrono::seconds(10));
}

Json::Value VornLegTest::vornRequests(const std::string& method) {
  Json::Value out(Json::arrayValue);
  for (const auto& e : emulator_->journal("kind=http&service=vorn"))
    if (e["method"].asString() == method) out.append(e);
  return out;
}

std::string VornLegTest::latestSession(const std::string& room) {
  const Json::Value sessions = emulator_->control("GET", "/vorn/sessions");
  std::string latest;
  unsigned long newest = 0;
  for (const std::string& id : sessions.getMemberNames()) {
    if (sessions[id]["room"].asString() != room || id.size() < 2) continue;
    // Compared as numbers, because as text "s9" would sort after "s10".
    const unsigned long number = std::strtoul(id.c_str() + 1, nullptr, 10);  // "s<n>", numbered as created
    if (number > newest) {
      newest = number;
      latest = id;
    }
  }
  return latest;
}

Json::Value VornLegTest::sessionDeletes(const std::string& session, const std::string& room) {
  Json::Value out(Json::arrayValue);
  for (const auto& e : vornRequests("DELETE"))
    if (e["path"].asString() == "/session/" + room + "/" + session) out.append(e);
  return out;
}

std::vector<std::string> VornLegTest::sessionsDeletedTwice() {
  // A delete without statistics right after one with them is the same teardown: the service left
  // the first unanswered within its budget.
  std::map<std::string, int> counts;
  // A path not seen before reads as false, so its first delete counts even with an empty body.
  // With statistics then without counts 1; twice with statistics, or twice without, counts 2. A
  // skipped delete leaves the flag set, so further empty ones are skipped as well.
  std::map<std::string, bool> lastHadStatistics;
  for (const auto& e : vornRequests("DELETE")) {
    const std::string path = e["path"].asString();
    const bool statistics = !e["body"].asString().empty();
    if (!statistics && lastHadStatistics[path]) continue;
    lastHadStatistics[path] = statistics;
    ++counts[path];
  }
  std::vector<std::string> out;
  for (const auto& [path, count] : counts)
    if (count > 1) out.push_back(path + " deleted " + std::to_string(count) + " times");
  return out;
}

std::vector<std::string> VornLegTest::edgeMessages(const std::string& room, const std::string& session) {
  std::vector<std::string> out;
  for (const auto& e : emulator_->journal("kind=vornEdge&padCode=" + room))
    if (e["event"].asString() == "message" && e["label"].asString() == "vorn-message" &&
        (session.empty() || e["session"].asString() == session))
      out.push_back(e["text"].asString());
  return out;
}

bool VornLegTest::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // One last check after the deadline, in case the condition came true while this thread slept.
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace corvane::test
