/*
 * Drives GroupControl through its token request and what follows, with an injected function in
 * place of the HTTP call and a local room server where a socket is expected. A usable reply of
 * type 2 opens a socket under the room token, while a refused or unusable one ends the sync. Some
 * tests hold the request at a gate: the function signals that it was entered and then blocks, the
 * test changes the state meanwhile, and only then lets the reply through. Promises, logs and
 * servers are declared before the control that uses them, so they are destroyed after it.
 */
#include "corvane/GroupControl.h"

#include "LogRing.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

using test::TestRoomServer;

// The one-letter token matters: a later test searches the log for the header text made from it.
BatchPhoneConfig peerToPeerSync() {
  BatchPhoneConfig config;
  config.token = "t";
  config.userId = "u";
  config.streamType = 2;
  config.podIdList = {"A", "B"};
  return config;
}

// Stands in for the HTTP call and gives the same reply to every request. The 0 means that the
// transfer worked, so a refusal has to come from the reply's content. The text is captured by
// value and outlives the argument.
GroupControl::HttpPost replyWith(std::string reply) {
  return [reply](const std::string&, const std::vector<std::string>&, const std::string&, std::string& out) {
    out += reply;
    return 0;
  };
}

// With room1 as the room token and h:1 as the server, the client is expected to connect to h:1 and
// ask for /room1.
std::string groupReply(const std::string& signalServer) {
  return R"({"code":200,"msg":"ok","data":{"streamType":2,"roomToken":"room1","signalServer":")" + signalServer +
         R"("}})";
}

// Many threads send at once. Their messages may interleave freely, but those of a single thread
// must arrive in the order it sent them.
TEST(GroupFanout, SendsFromEightThreadsArriveInEachThreadsOrder) {
  TestRoomServer server;
  bytertc_test::LogRing log;
  GroupControl control(replyWith(groupReply(server.address())));
  control.startEventSync(peerToPeerSync());
  ASSERT_TRUE(server.waitConnected());
  EXPECT_EQ(server.target(), "/room1");
  // The server can see the connection before the client has handled its own open event. Sending in
  // between could lose messages and break the sequence check, so the test waits for the client's
  // side too.
  ASSERT_TRUE(TestRoomServer::waitFor([&] { return !log.containing("GroupControl::OnOpen").empty(); }));

  // 8 threads with 1250 messages each make 10000 frames, each carrying a text such as 3:17 for
  // message 17 of thread 3.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1250;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&control, t] {
      for (int i = 0; i < kPerThread; ++i) control.sendRoomMessage(std::to_string(t) + ":" + std::to_string(i));
    });
  // Joining shows only that the calls returned; the frames may still be on their way, hence the
  // wait after it.
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(TestRoomServer::waitFor(
      [&] { return server.frames().size() >= static_cast<size_t>(kThreads * kPerThread); }, std::chrono::seconds(60)));

  // Holds the next number expected from each thread and starts at 0 for a new key. A frame 3:17
  // passes only when next[3] is 17, so a lost, doubled or swapped message fails at once.
  std::map<int, int> next;
  for (const auto& frame : server.frames()) {
    Json::Value event;
    ASSERT_TRUE(Json::Reader().parse(frame, event)) << frame;
    ASSERT_EQ(event["event"].asString(), "broadcastMsg");
    // Just event and data; an extra field would reach the pads as well.
    ASSERT_EQ(event.size(), 2u);
    const std::string data = event["data"].asString();
    const int thread = std::stoi(data.substr(0, data.find(':')));
    const int seq = std::stoi(data.substr(data.find(':') + 1));
    ASSERT_EQ(seq, next[thread]) << "thread " << thread;
    ++next[thread];
  }
  // The loop proves order, this proves completeness: a thread whose last messages were lost would
  // show a smaller count.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
}

// The request blocks neither the group thread nor anyone asking it: every
// phone's input asks whether the sync runs while the request hangs.
TEST(GroupFanout, HungTokenRequestLeavesStateQueriesFreeAndAFailureEndsTheSync) {
  std::promise<void> entered;
  std::promise<void> release;
  // A shared future can be copied, which the function needs because std::function requires a
  // copyable callable. It also lets the test look at the gate itself further down.
  std::shared_future<void> gate = release.get_future().share();
  GroupControl control([&entered, gate](const std::string&, const std::vector<std::string>&, const std::string&,
                                        std::string& reply) {
    // A promise takes a value once and throws on a second try, so this function can serve a single
    // request.
    entered.set_value();
    gate.wait();
    // The transfer reports success but the text is not JSON, so the sync has to end because the
    // reply cannot be read.
    reply = "<html>gateway timeout</html>";
    return 0;
  });
  // Atomic because the callback may run on a thread other than the test's.
  std::atomic<int> reported{0};
  control.setEventSyncStateCallback([&reported] { ++reported; });
  // Set before the start so that the end of the sync can be seen to clear it.
  control.setEventSyncMaster("A");
  control.startEventSync(peerToPeerSync());
  entered.get_future().wait();
  // Should a query wait for the request, the request ends after 10 s and the
  // checks below say so instead of the test hanging.
  std::once_flag released;
  // Both the guard thread and the test may release the gate; the flag keeps the promise from being
  // set twice, which would throw.
  auto releaseOnce = [&] { std::call_once(released, [&] { release.set_value(); }); };
  std::promise<void> queried;
  // Waits up to 10 s for the queries to finish and opens the gate only if they have not. The
  // future is moved into the lambda, so the thread owns it.
  std::thread guard([&, done = queried.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) releaseOnce();
  });

  // A guard, not a measure: each query returns long before it.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(control.isEventSync()) << "the sync is running while its token request hangs";
  EXPECT_FALSE(control.isEventSyncPaused());
  EXPECT_TRUE(control.isEventSyncForStreamType(2));
  EXPECT_TRUE(control.isEventSyncMasterForStreamType("A", 2));
  EXPECT_EQ(control.getBatchConfig().podIdList, (std::vector<std::string>{"A", "B"}));
  control.pauseEventSync();
  EXPECT_TRUE(control.isEventSyncPaused()) << "a pause is taken while the token request hangs";
  control.resumeEventSync();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  // A wait of 0 s just asks for the state. Timeout means that the gate is still shut, so the
  // answers above were given while the request was hanging.
  EXPECT_EQ(gate.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the queries above returned only after the request was released";
  EXPECT_LT(waited.count(), 10000) << "the state queries took " << waited.count() << " ms beside a hung request";
  EXPECT_TRUE(control.isEventSyncMaster("A"));
  EXPECT_FALSE(control.isEventSyncMaster("B"));
  EXPECT_FALSE(control.isEventSyncMasterEmpty());
  // Has to return while the request hangs, like the queries; otherwise the guard would open the
  // gate.
  control.sendRoomMessage("queued while the request hangs");

  // The guard is told and joined before the release, so from here on only the test can open the
  // gate, and the thread is finished before the locals it refers to are destroyed.
  queried.set_value();
  guard.join();
  releaseOnce();
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return !control.isEventSync(); }))
      << "the refused reply did not end the sync";
  EXPECT_TRUE(control.isEventSyncMasterEmpty());
  // One call in total across the start, the pause, the resume and the refused end.
  EXPECT_EQ(reported.load(), 1);
}

// A reply that comes after its sync was stopped and started again, or after
// the rooms were released, counts for nothing.
TEST(GroupFanout, AReplyAfterDestoryOpensNoRoom) {
  TestRoomServer server;
  bytertc_test::LogRing log;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  const std::string good = groupReply(server.address());
  // Everything but the gate is captured by reference, which holds because those objects are
  // declared before the control.
  GroupControl control([&, gate](const std::string&, const std::vector<std::string>&, const std::string&,
                                 std::string& reply) {
    entered.set_value();
    gate.wait();
    reply = good;
    return 0;
  });
  control.startEventSync(peerToPeerSync());
  entered.get_future().wait();
  // Called while the request is still blocked, so it must not wait for the reply: the release
  // comes only on the next line.
  control.destory();
  release.set_value();
  // The log line shows that the late reply has been handled. Checking for a socket before that
  // would prove nothing.
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return !log.containing("group token reply ignored").empty(); }))
      << "the late reply was not set aside";
  EXPECT_FALSE(server.waitConnected(std::chrono::milliseconds(0))) << "a reply after destory opened the room";
}

TEST(GroupFanout, AReplyForAnEndedStartIsIgnored) {
  TestRoomServer server;
  bytertc_test::LogRing log;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Tells the two starts apart: the first request hangs and ends in a late refusal, the next is
  // answered at once with a usable reply.
  std::atomic<int> calls{0};
  const std::string good = groupReply(server.address());
  GroupControl control([&, gate](const std::string&, const std::vector<std::string>&, const std::string&,
                                 std::string& reply) {
    if (++calls == 1) {
      entered.set_value();
      gate.wait();
      // A refusal rather than a good reply, because mistaking it for the current one would visibly
      // end the second sync.
      reply = R"({"code":500,"msg":"late"})";
    } else {
      reply = good;
    }
    return 0;
  });
  control.startEventSync(peerToPeerSync());
  entered.get_future().wait();
  // The stop and the new start both happen while the first request is blocked, so its reply
  // belongs to a start that is over.
  control.stopEventSync();
  control.startEventSync(peerToPeerSync());
  release.set_value();
  ASSERT_TRUE(server.waitConnected()) << "the second start's reply opened no room";
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return !log.containing("group token reply ignored").empty(); }));
  EXPECT_TRUE(control.isEventSync()) << "the first start's late refusal ended the second";
  // An outdated refusal must not be logged as a failure either, since the running sync has none.
  EXPECT_TRUE(log.containing("group token request failed").empty());
}

TEST(GroupFanout, RefusedOrUnusableRepliesEndTheSyncAndOpenNoSocket) {
  // One refusal by code and two replies that succeed but cannot be used: a server text that is no
  // address, and a room token that would step out of its path.
  const std::string replies[] = {
      R"({"code":500,"msg":"busy"})",
      R"({"code":200,"data":{"streamType":2,"roomToken":"room1","signalServer":"not an address"}})",
      R"({"code":200,"data":{"streamType":2,"roomToken":"../x","signalServer":"127.0.0.1:1"}})",
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply);
    // A new log for each reply keeps the count of failures below at one per case.
    bytertc_test::LogRing log;
    GroupControl control(replyWith(reply));
    control.startEventSync(peerToPeerSync());
    EXPECT_TRUE(TestRoomServer::waitFor([&] { return !control.isEventSync(); })) << "the sync still runs";
    EXPECT_EQ(log.containing("GroupControl group token request failed").size(), 1u);
    // The request header carries the session token as token:t, and that text must not turn up in
    // the log.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("token:t"), std::string::npos) << line;
  }
}

// The sync is started as type 2, and the type in the reply wins: it must then answer to 3, and in
// the second case to 7. Neither reply names a signalling server, and neither needs one.
TEST(GroupFanout, RepliesOfOtherTypesOnlyChangeTheType) {
  GroupControl control(replyWith(R"({"code":200,"data":{"streamType":3,"roomToken":"x"}})"));
  control.startEventSync(peerToPeerSync());
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return control.isEventSyncForStreamType(3); }))
      << "stream type " << control.streamType.load();
  GroupControl other(replyWith(R"({"code":200,"data":{"streamType":7}})"));
  other.startEventSync(peerToPeerSync());
  EXPECT_TRUE(TestRoomServer::waitFor([&] { return other.isEventSyncForStreamType(7); }))
      << "stream type " << other.streamType.load();
}

}  // namespace
}  // namespace corvane
