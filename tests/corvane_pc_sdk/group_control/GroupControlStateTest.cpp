/*
 * Drives GroupControl through its event sync states and compares flags, stream type, master and
 * exact log lines with what is expected. Calls such as startEventSync post their work, so a test
 * makes a blocking getBatchConfig call before it reads the outcome. The stream type steers much of
 * the behavior: it decides whether a master must be a member, whether the state callback fires and
 * how a room message is handled. A stop ends the session and clears the master, but the type and
 * the last configuration remain.
 */
#include "corvane/GroupControl.h"

#include "LogRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace corvane {
namespace {

// Builds a start request with fixed credentials, so that cases differ only in stream type and pad
// list. Type 0 means that no type is requested.
BatchPhoneConfig sync(int type, std::vector<std::string> pads) {
  BatchPhoneConfig config;
  config.token = "t";
  config.userId = "u";
  config.streamType = type;
  config.podIdList = std::move(pads);
  return config;
}

// The group control log lines, without the creation line.
std::vector<std::string> groupLines(const bytertc_test::LogRing& log) {
  // Keeps the order of the log, since the tests compare whole sequences and not just the presence
  // of a line.
  std::vector<std::string> lines;
  for (auto& line : log.containing("GroupControl"))
    if (line != "debug GroupControl created") lines.push_back(line);
  return lines;
}

struct GroupControlState : ::testing::Test {
  // Declared before the control, so it is already listening when the control is constructed and
  // outlives it on destruction.
  bytertc_test::LogRing log;
  GroupControl control;
  std::atomic<int> notified{0};

  // Everything posted so far has run once a blocking call returns.
  void settle() { control.getBatchConfig(); }
};

TEST_F(GroupControlState, TransitionsSetFlagsAndLogTheirTexts) {
  // Each case is a series of calls and the state expected at the end. The logs list must match
  // completely, so an unexpected extra line also fails the case.
  struct Case {
    const char* name;
    std::function<void(GroupControl&)> act;
    bool active;
    bool paused;
    int streamType;
    std::string master;
    std::vector<std::string> logs;
  };
  // In the first case podCount is 3 for A, A, B: the count is taken from the list as given,
  // duplicates included.
  const std::vector<Case> cases = {
      {"start with duplicates",
       [](GroupControl& c) { c.startEventSync(sync(3, {"A", "A", "B"})); },
       true, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=3"}},
      {"second start",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A"}));
         // A start while active changes nothing. Type 3 stays and the requested type 1 shows up
         // only in the log.
         c.startEventSync(sync(1, {"B"}));
       },
       true, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=1",
        "info GroupControl::startEventSync ignored: already active, currentStreamType=3, requestedStreamType=1"}},
      {"stop while idle keeps the master",
       [](GroupControl& c) {
         // While idle there are no members to check against, so A is accepted. The stop that
         // follows returns early and leaves the master in place.
         c.setEventSyncMaster("A");
         c.stopEventSync();
       },
       false, false, 0, "A",
       {"info GroupControl::setEventSyncMaster updated: master=A, streamType=0, podCount=0",
        "info GroupControl::stopEventSync ignored: not active"}},
      {"pause and resume while idle",
       [](GroupControl& c) {
         // Without a session neither call sets the paused flag or writes a log line.
         c.pauseEventSync();
         c.resumeEventSync();
       },
       false, false, 0, "", {}},
      {"resume while running, pause twice",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A", "B"}));
         // Resuming a session that is not paused is silent, and so is the second pause; only real
         // changes are logged.
         c.resumeEventSync();
         c.pauseEventSync();
         c.pauseEventSync();
       },
       true, true, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=2", "debug GroupControl::pauseEventSync paused"}},
      {"resume while paused, then again",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A", "B"}));
         c.pauseEventSync();
         c.resumeEventSync();
         c.resumeEventSync();
       },
       true, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=2", "debug GroupControl::pauseEventSync paused",
        "debug GroupControl::resumeEventSync resumed"}},
      {"stop while paused clears master, members and flags",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A", "B"}));
         c.setEventSyncMaster("A");
         c.pauseEventSync();
         // The final line still reports podCount=2, so the count is taken before the members are
         // cleared. Type 3 outlives the stop.
         c.stopEventSync();
       },
       false, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=2",
        "info GroupControl::setEventSyncMaster updated: master=A, streamType=3, podCount=2",
        "debug GroupControl::pauseEventSync paused",
        "info GroupControl::stopEventSync complete: streamType=3, podCount=2"}},
      {"stream type while active",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A"}));
         // Asking for the type already in use is silent, whereas the different type on the next
         // line is logged as ignored.
         c.setStreamType(3);
         c.setStreamType(2);
       },
       true, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=1",
        "info GroupControl::setStreamType ignored while active: current=3, requested=2"}},
      {"a start without a type keeps the current one",
       [](GroupControl& c) {
         c.setStreamType(1);
         // Type 0 in the configuration does not overwrite the 1 set before, so the session runs
         // with type 1.
         c.startEventSync(sync(0, {"A"}));
       },
       true, false, 1, "",
       {"info GroupControl::startEventSync active: streamType=1, podCount=1"}},
      {"a start with a type replaces the one set before",
       [](GroupControl& c) {
         c.setStreamType(1);
         // An empty pad list is accepted and still makes the session active, with podCount=0.
         c.startEventSync(sync(3, {}));
       },
       true, false, 3, "", {"info GroupControl::startEventSync active: streamType=3, podCount=0"}},
      {"a master outside the members",
       [](GroupControl& c) {
         c.startEventSync(sync(3, {"A", "B"}));
         // C is not a member, so this is refused and the master stays as it was.
         c.setEventSyncMaster("C");
         c.setEventSyncMaster("B");
         // The empty id skips the membership check and is the way to clear the master during a
         // session.
         c.setEventSyncMaster("");
       },
       true, false, 3, "",
       {"info GroupControl::startEventSync active: streamType=3, podCount=2",
        "info GroupControl::setEventSyncMaster ignored pod outside selected RTC group: C",
        "info GroupControl::setEventSyncMaster updated: master=B, streamType=3, podCount=2",
        "info GroupControl::setEventSyncMaster updated: master=, streamType=3, podCount=2"}},
      {"any master while idle",
       [](GroupControl& c) { c.setEventSyncMaster("Z"); },
       false, false, 0, "Z", {"info GroupControl::setEventSyncMaster updated: master=Z, streamType=0, podCount=0"}},
      {"stream type 4 takes any master at once, silently",
       [](GroupControl& c) {
         c.setStreamType(4);
         c.startEventSync(sync(4, {"A"}));
         // Q is not a member either, but type 4 does not check membership and logs nothing.
         c.setEventSyncMaster("Q");
       },
       true, false, 4, "Q", {"info GroupControl::startEventSync active: streamType=4, podCount=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the control of this case, so it captures that control's lines from the start.
    bytertc_test::LogRing caseLog;
    GroupControl fresh;
    c.act(fresh);
    // Blocks until the posted calls have run; the checks below would otherwise race with them.
    fresh.getBatchConfig();
    EXPECT_EQ(fresh.isEventSync(), c.active);
    EXPECT_EQ(fresh.isEventSyncPaused(), c.paused);
    EXPECT_EQ(fresh.streamType.load(), c.streamType);
    // Also holds for cases without a master, because the empty id matches an empty master.
    EXPECT_TRUE(fresh.isEventSyncMaster(c.master));
    EXPECT_EQ(fresh.isEventSyncMasterEmpty(), c.master.empty());
    EXPECT_EQ(groupLines(caseLog), c.logs);
  }
}

TEST_F(GroupControlState, StopKeepsConfigurationAndTypeAndMembersGo) {
  control.startEventSync(sync(3, {"A", "B"}));
  control.setEventSyncMaster("A");
  EXPECT_TRUE(control.isEventSyncMasterForStreamType("A", 3));
  // Both the pad and the type have to match: A is the master, but of type 3.
  EXPECT_FALSE(control.isEventSyncMasterForStreamType("A", 2));
  EXPECT_TRUE(control.isEventSyncForStreamType(3));
  control.stopEventSync();
  settle();
  // The type is still 3 at this point, so the answer turns false because the session and its
  // master are gone.
  EXPECT_FALSE(control.isEventSyncMasterForStreamType("A", 3));
  EXPECT_TRUE(control.isEventSyncMasterEmpty());
  // The configuration still lists both pads after the stop, so it must not be taken as a sign of
  // an active session.
  EXPECT_EQ(control.getBatchConfig().podIdList, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(control.streamType.load(), 3);
  // The members went with the stop: a pad from before is refused no more.
  control.startEventSync(sync(3, {"C"}));
  control.setEventSyncMaster("A");
  settle();
  EXPECT_TRUE(control.isEventSyncMasterEmpty());
}

TEST_F(GroupControlState, StateCallbackFiresOnlyForStreamType4) {
  control.setEventSyncStateCallback([this] { ++notified; });
  control.startEventSync(sync(3, {"A", "B"}));
  control.pauseEventSync();
  control.resumeEventSync();
  control.stopEventSync();
  settle();
  // Four transitions have run with type 3 and none of them reached the callback.
  EXPECT_EQ(notified.load(), 0);
  control.startEventSync(sync(4, {"A", "B"}));
  control.pauseEventSync();
  control.resumeEventSync();
  control.stopEventSync();
  settle();
  // One notification each for start, pause, resume and stop.
  EXPECT_EQ(notified.load(), 4);
  // An empty function removes the callback. If it were still set, the next start would raise the
  // count to 5.
  control.setEventSyncStateCallback({});
  control.startEventSync(sync(4, {"A"}));
  settle();
  EXPECT_EQ(notified.load(), 4);
}

TEST_F(GroupControlState, DroppedSendsNameTheirReason) {
  // Four kinds of send are made per case, yet at most one line is expected: only sendRoomMessage
  // reports here. Type 1 is silent altogether, and type 2 logs the message itself.
  const struct {
    int type;
    std::vector<std::string> logs;
  } cases[] = {
      {0, {"warning GroupControl::sendRoomMessage dropped: streamType=0"}},
      {3, {"warning GroupControl::sendRoomMessage dropped: streamType=3"}},
      {4, {"warning GroupControl::sendRoomMessage dropped: vorn group control not registered"}},
      {1, {}},
      {2, {"debug GroupControl::sendRoomMessage m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    bytertc_test::LogRing caseLog;
    GroupControl fresh;
    // No session is started, so the outcome depends on the stream type alone.
    fresh.setStreamType(c.type);
    fresh.sendRoomMessage("m");
    fresh.sendUserMessage("A", "m");
    fresh.sendInputText("A", "m");
    fresh.enableControl("A", true);
    fresh.getBatchConfig();
    EXPECT_EQ(groupLines(caseLog), c.logs);
  }
}

TEST_F(GroupControlState, NoCameraNoMicrophoneAndDestoryTwice) {
  // Recognizable starting values, to show that a failed lookup leaves its output arguments
  // untouched.
  std::string name = "n", id = "i";
  control.startVideoCapture(0);
  control.stopVideoCapture();
  EXPECT_EQ(control.getCameraCount(), 0);
  EXPECT_EQ(control.getMicrophoneCount(), 0);
  EXPECT_FALSE(control.getCameraInfo(0, name, id));
  EXPECT_FALSE(control.getMicrophoneInfo(0, name, id));
  EXPECT_EQ(name, "n");
  EXPECT_EQ(id, "i");
  control.startEventSync(sync(3, {"A"}));
  control.destory();
  control.destory();
  // Cleaning up the rooms does not end the session: the flag stays set because stopEventSync was
  // not called.
  EXPECT_TRUE(control.isEventSync());
  // The second call runs the cleaning again instead of returning early, so the line appears twice.
  EXPECT_EQ(log.containing("GroupControl::destory cleaning rooms").size(), 2u);
}

}  // namespace
}  // namespace corvane
