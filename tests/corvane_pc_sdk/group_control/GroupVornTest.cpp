// The Vorn event sync against the emulator's SDK host: the master switch and
// its followers, the membership requests in chunks of 20 with their splits and
// retries, and the selection hash of the Vorn group.
#include "corvane/GroupControl.h"

#include "EmulatorRun.h"
#include "LogRing.h"
#include "core/engine/ConfigUtil.h"
#include "group_control/VornGroupControl.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace corvane {
namespace {

constexpr const char* kSessionToken = "session-token-20001";
// Used both to look up the requests in the journal and to aim the injected faults, so the two
// cannot drift apart.
constexpr const char* kJoinPath = "/rtc/open/room/vorn/group/join";

// Stream type 4 is the Vorn sync in these tests. The token can be replaced, which the last test
// uses to start with an empty one.
BatchPhoneConfig vornSync(std::vector<std::string> pads, const std::string& token = kSessionToken) {
  BatchPhoneConfig config;
  config.token = token;
  config.userId = "20001";
  config.uuid = "machine-1";
  config.streamType = 4;
  config.podIdList = std::move(pads);
  return config;
}

// Gives VP0000, VP0001 and so on. The zero padding makes text order equal to number order, which
// the comparisons with sorted lists depend on.
std::vector<std::string> numberedPads(int count) {
  std::vector<std::string> pads;
  char code[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(code, sizeof code, "VP%04d", i);
    pads.emplace_back(code);
  }
  return pads;
}

// Polls every 10 ms. After the limit the condition is asked one last time, so something that came
// true during the final sleep still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Each test has its own emulator and log, so the counts of requests and log lines start from zero.
struct GroupVorn : ::testing::Test {
  fakes::EmulatorRun emulator;
  bytertc_test::LogRing log;

  void SetUp() override {
    ASSERT_TRUE(emulator.start(CRV_CLIENT_FIXTURE));
    ConfigUtil::instance()->setSdkHost(emulator.address("sdkHttp"));
  }

  Json::Value joins() { return emulator.journal(std::string("kind=http&path=") + kJoinPath); }
  static Json::Value body(const Json::Value& request) {
    Json::Value parsed;
    Json::Reader().parse(request["body"].asString(), parsed);
    return parsed;
  }
  // Sorted because the order in which the chunk requests reach the service is not part of what is
  // tested.
  std::vector<size_t> chunkSizes() {
    std::vector<size_t> sizes;
    for (const auto& request : joins()) sizes.push_back(body(request)["slavePadCodes"].size());
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  }
  // The group thread has handled every posted task before this returns.
  static void drain(GroupControl& control) { control.isEventSyncForStreamType(4); }
};

TEST(VornGroupSelection, TheHashIsTheSha256OfTheSortedUniqueMembersWithoutTheMaster) {
  EXPECT_EQ(VornGroupControl::membersHash({"B", "C"}), "7b30fc2fdaef72b98e94728737a94aba03204954ff778282d8bf06a92fa97e47");
  EXPECT_EQ(VornGroupControl::membersHash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  GroupControl control;
  auto group = std::make_shared<VornGroupControl>(&control);
  // Of the four names the master A and the second B drop out, which leaves B and C, in sorted
  // order although C was given first.
  group->setExpectedMembers("A", {"A", "C", "B", "B"}, false);
  // Without a data room every expected member is missing, in order.
  const auto readiness = group->readiness();
  EXPECT_EQ(readiness.expected, 2u);
  EXPECT_EQ(readiness.missing, (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(readiness.ready);
  // A list holding just the master gives an expected count of 0, not 1.
  group->setExpectedMembers("A", {"A"}, false);
  EXPECT_EQ(group->readiness().expected, 0u);
  group->retire();
}

// 46 pads are one master and 45 followers, which makes chunks of 20, 20 and 5.
TEST_F(GroupVorn, AMasterSwitchAsksToAdmitItsFollowersInChunksOfTwenty) {
  GroupControl control;
  const auto pads = numberedPads(46);
  control.startEventSync(vornSync(pads));
  std::vector<std::string> list = pads;
  // An empty code and a repeated pad bring the list to 48 entries. Both must vanish along with the
  // master, so 45 followers remain.
  list.insert(list.begin() + 3, "");
  list.push_back(pads[7]);
  control.switchEventSyncMaster(pads[0], list);
  ASSERT_TRUE(waitUntil([&] { return joins().size() >= 3; }));
  EXPECT_EQ(chunkSizes(), (std::vector<size_t>{5, 20, 20}));
  // The members read below are set on the group thread, so it has to catch up first.
  drain(control);
  EXPECT_TRUE(control.isEventSyncMaster(pads[0]));
  EXPECT_EQ(control.vornExpectedMembers.load(), 45);
  // Sending the requests does not admit anyone: all 45 followers are still listed as missing.
  EXPECT_FALSE(control.vornAdmissionComplete.load());
  const std::vector<std::string> followers(pads.begin() + 1, pads.end());
  EXPECT_EQ(control.vornMissingMembers(), followers);
  EXPECT_EQ(log.containing("GroupControl group join master=VP0000 slaves=45 chunks=3").size(), 1u);

  // Every chunk names the master, the session token and the configuration's uuid.
  std::vector<std::string> asked;
  // Gathers the pads of every chunk. The sorted result equals the follower list, so each follower
  // was asked for exactly once.
  for (const auto& request : joins()) {
    EXPECT_EQ(request["headers"]["token"].asString(), kSessionToken);
    EXPECT_EQ(request["headers"]["Content-Type"].asString(), "application/json; charset=utf-8");
    const Json::Value b = body(request);
    EXPECT_EQ(b["masterPadCode"].asString(), "VP0000");
    EXPECT_EQ(b["uuid"].asString(), "machine-1");
    for (const auto& pad : b["slavePadCodes"]) asked.push_back(pad.asString());
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, followers);
  // The last chunk, byte for byte: keys in order, compact, a line feed at the end.
  std::string last;
  // Only the last chunk has five pads. It begins at VP0041, after the master and two chunks of
  // twenty.
  for (const auto& request : joins())
    if (body(request)["slavePadCodes"].size() == 5) last = request["body"].asString();
  EXPECT_EQ(last, R"({"masterPadCode":"VP0000","slavePadCodes":["VP0041","VP0042","VP0043","VP0044","VP0045"],)"
                  R"("uuid":"machine-1"})"
                  "\n");
}

TEST_F(GroupVorn, RefusedNonVornPadsSplitTheChunkUntilTheyStandAlone) {
  const auto pads = numberedPads(46);
  Json::Value fault;
  fault["service"] = "sdk";
  fault["path"] = kJoinPath;
  // The fault concerns requests that name this pad, so the two full chunks go through and only the
  // chunk of five has to be split.
  fault["padCode"] = pads[41];  // the first of the last chunk of five
  fault["action"] = "code";
  fault["code"] = 120013;
  emulator.addFault(fault);
  GroupControl control;
  control.startEventSync(vornSync(pads));
  control.switchEventSyncMaster(pads[0], pads);
  ASSERT_TRUE(waitUntil([&] {
    return !log.containing("GroupControl group join excluded non-VORN slave master=VP0000 pad=VP0041").empty();
  }));
  // 5 -> 2 + 3 -> the pair -> 1 + 1; the refused pad alone is dropped.
  EXPECT_EQ(chunkSizes(), (std::vector<size_t>{1, 1, 2, 3, 5, 20, 20}));
  // A split sends a different request and does not count as a retry, so no second attempt may be
  // logged.
  EXPECT_TRUE(log.containing("attempt=1").empty());
}

TEST_F(GroupVorn, AFailingServiceGetsExactlyThreeAttemptsHalfASecondApart) {
  Json::Value fault;
  fault["service"] = "sdk";
  fault["path"] = kJoinPath;
  // No pad code is set here, so the fault meets the join request whatever it names.
  fault["action"] = "status";
  fault["status"] = 503;
  emulator.addFault(fault);
  GroupControl control;
  control.startEventSync(vornSync({"VA", "VB"}));
  control.switchEventSyncMaster("VA", {"VA", "VB"});
  // Attempts are counted from 0, so attempt=2 is the third and last.
  ASSERT_TRUE(waitUntil([&] { return !log.containing("rejected master=VA slaves=1 attempt=2").empty(); }));
  const Json::Value requests = joins();
  ASSERT_EQ(requests.size(), 3u);
  // The journal gives times in seconds; each request must come at least 0.5 s after the one
  // before.
  for (Json::ArrayIndex i = 1; i < requests.size(); ++i)
    EXPECT_GE(requests[i]["time"].asDouble() - requests[i - 1]["time"].asDouble(), 0.5);
  EXPECT_EQ(log.containing("GroupControl group join rejected").size(), 3u);
}

// Leaves: the old master's followers 5 s after a move (not when the master came
// back within them), and a follower removed once the 15 s admission window closed,
// which later switches never take back.
TEST_F(GroupVorn, MovesReleaseTheOldMastersFollowersAndARemovedFollowerStaysOut) {
  GroupControl control;
  const std::vector<std::string> pads{"VA", "VB", "VC"};
  control.startEventSync(vornSync(pads));
  control.switchEventSyncMaster("VA", pads);
  control.removeVornFollower("VA", "VB");  // the admission window is still open
  drain(control);
  // The removal had no effect while the window was open: VB and VC are both still expected.
  EXPECT_EQ(control.vornExpectedMembers.load(), 2);
  // Two moves in a row, well within the 5 s. The first would release VA's followers and the second
  // those of VB; coming back to VA has to cancel the first release.
  control.switchEventSyncMaster("VB", pads);
  control.switchEventSyncMaster("VA", pads);
  // Turns each leave request into one short text, so that VB:VAVC reads as master VB releasing VA
  // and VC.
  auto leaves = [&] {
    std::vector<std::string> out;
    for (const auto& request : emulator.journal("kind=http&path=/rtc/open/room/vorn/group/leave")) {
      const Json::Value b = body(request);
      std::string line = b["masterPadCode"].asString() + ":";
      for (const auto& pad : b["slavePadCodes"]) line += pad.asString();
      out.push_back(line);
    }
    return out;
  };
  // B's followers are released once; A came back within 5 s and keeps its own.
  ASSERT_TRUE(waitUntil([&] { return !leaves().empty(); }));
  EXPECT_EQ(leaves(), (std::vector<std::string>{"VB:VAVC"}));

  // The window alone lasts 15 s, so the usual limit of 20 s would leave little room on a slow
  // machine.
  ASSERT_TRUE(waitUntil([&] { return control.vornAdmissionWindowClosed.load(); }, std::chrono::seconds(30)));
  // Closing the window completes the admission even though followers are still missing, as the
  // list below shows.
  EXPECT_TRUE(control.vornAdmissionComplete.load());
  // The same call as before, now after the window closed: the expected count falls from 2 to 1 and
  // a leave request goes out for VC.
  control.removeVornFollower("VA", "VC");
  drain(control);
  EXPECT_EQ(control.vornExpectedMembers.load(), 1);
  EXPECT_EQ(control.vornMissingMembers(), (std::vector<std::string>{"VB"}));
  ASSERT_TRUE(waitUntil([&] { return leaves().size() == 2; }));
  EXPECT_EQ(leaves().back(), "VA:VC");
  // Earlier switches have already sent joins, so the new request is found by position: with n
  // before, it is entry n, counting from 0.
  const size_t joinsBefore = joins().size();
  control.switchEventSyncMaster("VA", pads);
  ASSERT_TRUE(waitUntil([&] { return joins().size() == joinsBefore + 1; }));
  // VC is in the list given to the switch but not in the request, so its removal outlasts a new
  // switch to the same master.
  EXPECT_EQ(body(joins()[static_cast<Json::ArrayIndex>(joinsBefore)])["slavePadCodes"],
            [] {
              Json::Value only(Json::arrayValue);
              only.append("VB");
              return only;
            }());
  EXPECT_EQ(control.vornExpectedMembers.load(), 1);
  // A removed follower cannot become the master either.
  control.switchEventSyncMaster("VC", pads);
  drain(control);
  // The switch to VC is dropped and the old master stays, rather than the group being left without
  // one.
  EXPECT_TRUE(control.isEventSyncMaster("VA"));
}

TEST_F(GroupVorn, AMasterWithoutFollowersIsAdmittedAtOnceAndAnEmptyTokenSkipsTheRequests) {
  GroupControl control;
  control.startEventSync(vornSync({"VA", "VB"}, ""));
  // With only the master in the list there is nobody to wait for, so the admission is complete
  // without the window having to pass.
  control.switchEventSyncMaster("VA", {"VA"});
  drain(control);
  EXPECT_TRUE(control.vornAdmissionComplete.load());
  EXPECT_EQ(control.vornExpectedMembers.load(), 0);
  // The same master with a longer list: one follower is now expected, so the admission is open
  // again although no request can be sent without a token.
  control.switchEventSyncMaster("VA", {"VA", "VB"});
  drain(control);
  EXPECT_FALSE(control.vornAdmissionComplete.load());
  EXPECT_EQ(log.containing("GroupControl group membership skipped: join=true master=VA slaves=1 tokenEmpty=true").size(),
            1u);
  // Releasing the master's followers is skipped the same way; nothing reached the service.
  control.exitEventSyncMaster({"VA", "VB"});
  // Giving up the master is handled on the group thread, so the checks wait for it.
  drain(control);
  EXPECT_TRUE(control.isEventSyncMasterEmpty());
  EXPECT_EQ(log.containing("membership skipped: join=false master=VA").size(), 1u);
  // The skipped join appears in the log alone; the service has recorded no join request.
  EXPECT_EQ(joins().size(), 0u);
}

}  // namespace
}  // namespace corvane
