// The stream-type-1 session in a room of the emulator's room service.
#include "OwnProcesses.h"
#include <curl/curl.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/bytertc/BytertcClient.h"
#include "corvane/GroupControl.h"
#include "support/EmulatorRun.h"
#include "support/RecordingObserver.h"

using namespace corvane;

namespace {

// libcurl may deliver a reply in several pieces, so each is appended. Returning fewer bytes than
// were handed over would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// The token reply of the SDK host for a phone, as the phone client asks for it.
Json::Value applyToken(const std::string& sdkHttp, const std::string& padCode) {
  std::string body = R"({"padCode":")" + padCode + R"("})", reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "token: session-token-20001");
  const std::string url = sdkHttp + "/rtc/open/room/applyToken";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer to the body, so the string has to stay alive until the request
  // has been performed.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Json::Value parsed;
  // A failed request leaves the reply empty and the parsed value null. The data member is then
  // null too, and startPhone notices because streamType reads as 0 instead of 1.
  Json::Reader().parse(reply, parsed);
  return parsed["data"];
}

// The program's render sink: counts the ARGB frames it is handed, apart from
// those that come after the session was stopped.
class CountingSink : public VideoRenderSink {
 public:
  // Once stopped, a frame raises only the late count; size, format and waiters are left alone, so
  // last() keeps describing a frame from the running session.
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) {
      ++late_;
      return;
    }
    ++frames_;
    width_ = frame->width;
    height_ = frame->height;
    argb_ = frame->format == PixelFormat::ARGB;
    changed_.notify_all();
  }
  // The count is a total since the sink was made, not since this call. The predicate is checked
  // before waiting, so frames that have already arrived count.
  bool waitForFrames(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_ >= count; });
  }
  // Call this after the session's stop has returned, since frames delivered while it is still
  // stopping belong to the normal count.
  void markStopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  int late() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
  }
  int frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // To wait for new frames, pass the current total plus the number wanted, as the blackout test
  // does with before + 10.
  bool waitForFrames(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_ >= count; });
  }
  std::string last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::to_string(width_) + "x" + std::to_string(height_) + (argb_ ? " ARGB" : " other");
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0, late_ = 0, width_ = 0, height_ = 0;
  bool argb_ = false, stopped_ = false;
};

// Each test gets its own emulator and observer. Both are fixture members, so they outlive the
// clients, which are locals of the test bodies.
struct RoomServiceTest : ::testing::Test {
  fakes::EmulatorRun emulator;
  fakes::RecordingObserver observer;

  void SetUp() override {
    ASSERT_TRUE(emulator.start(CRV_CLIENT_FIXTURE));
    // The client takes the room service's address from the environment, so it must be set before a
    // session starts, and TearDown removes it so that later tests in the process do not inherit
    // it.
    setenv("ORVO_BYTERTC_ROOM_URL", emulator.address("byteRoom").c_str(), 1);
  }
  void TearDown() override { unsetenv("ORVO_BYTERTC_ROOM_URL"); }

  // An empty tokenOverride means the token from the reply is used. The sink is passed as a plain
  // pointer, so tests declare it before the client, which is then destroyed first.
  std::shared_ptr<BytertcClient> startPhone(const std::string& padCode, const std::string& tokenOverride = {},
                                            VideoRenderSink* sink = nullptr) {
    // The stream type has to be set before the token is requested, because the reply reports it.
    emulator.setStreamType(padCode, 1);
    const Json::Value reply = applyToken(emulator.address("sdkHttp"), padCode);
    EXPECT_EQ(reply["streamType"].asInt(), 1);
    PhoneConfig config;
    config.padCode = padCode;
    auto client = std::make_shared<BytertcClient>(config);
    // Observer and sink are attached before start so that the first events and frames are not
    // missed.
    client->setSessionObserver(&observer);
    client->setVideoSink(sink);
    client->start(reply["appId"].asString(), reply["roomCode"].asString(),
                  tokenOverride.empty() ? reply["roomToken"].asString() : tokenOverride, "pc-user", "", "", "");
    return client;
  }
};

TEST_F(RoomServiceTest, TheJoinedSessionHearsThePhoneAndReachesIt) {
  auto client = startPhone("PC0001");
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  ASSERT_TRUE(observer.waitFor(R"(onNetworkQuality {"rtt":12,"lossRate":0.000000})"));
  EXPECT_EQ(client->getRemoteDisplayInfo().height, 1280);

  client->sendMessage(R"({"kind":"touch","x":1})", false);
  // The send returns before the service has necessarily journalled the message, so the test polls
  // the journal for a frame addressed to this phone.
  const auto sent = emulator.waitForJournal("kind=byteRoom", [](const Json::Value& entries) {
    for (const auto& entry : entries)
      if (entry["frame"]["type"] == "userMessage" && entry["frame"]["to"] == "PC0001") return true;
    return false;
  });
  // Each userMessage entry overwrites the verdict, so the last one must carry the text exactly as
  // it was sent.
  bool found = false;
  for (const auto& entry : sent)
    if (entry["frame"]["type"] == "userMessage")
      found = entry["frame"]["message"].asString() == R"({"kind":"touch","x":1})";
  EXPECT_TRUE(found);
  client->stop();
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test for room errors of any code.
  for (const auto& e : observer.events()) EXPECT_NE(e.rfind("onRoomError", 0), 0u) << e;
}

// An event sync of ByteRTC phones: the master's input goes to the group room,
// whose member agents journal it; paused, it stays on the master's own room.
TEST_F(RoomServiceTest, TheMasterOfAnEventSyncMirrorsItsInputToTheGroupRoom) {
  // The emulator is told of the group room, its token and its member agents first; the join below
  // uses the same room name and token.
  Json::Value room;
  room["room"] = "group-m1";
  room["token"] = "gm1";
  for (const char* pad : {"PC0001", "PC0005"}) room["agents"].append(pad);
  emulator.control("POST", "/byteRooms", room);
  // The group control is a single shared instance, so the sync, the client and the room are all
  // wound up at the end of the test to keep its state out of later ones.
  GroupControl* group = GroupControl::instance();
  group->createAndJoinGroupControlRoom("emu-app", "group-m1", "gm1", "gc-user", {"PC0001", "PC0005"});
  BatchPhoneConfig sync;
  sync.token = "session-token-20001";
  sync.streamType = 1;
  sync.podIdList = {"PC0001", "PC0005"};
  group->startEventSync(sync);
  auto client = startPhone("PC0001");
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  // The master is named only once its session has reported a screen, so there is a live session
  // whose input can be mirrored.
  group->setEventSyncMaster("PC0001");
  ASSERT_TRUE(group->isEventSyncMaster("PC0001"));

  // Only entries with room scope count, which separates input mirrored through the group room from
  // messages sent to one phone.
  auto followerGot = [&](const std::string& pad, const std::string& text) {
    for (const auto& entry : emulator.journal("kind=follower&padCode=" + pad))
      if (entry["scope"] == "room" && entry["data"] == text) return true;
    return false;
  };
  // Looks for the text in a message addressed to PC0001 in its own room, the path used while the
  // sync is paused.
  auto phoneGot = [&](const std::string& text) {
    for (const auto& entry : emulator.journal("kind=byteRoom"))
      if (entry["frame"]["type"] == "userMessage" && entry["frame"]["to"] == "PC0001" &&
          entry["frame"]["message"] == text)
        return true;
    return false;
  };
  const std::string tap = R"({"kind":"touch","x":2})";
  client->sendMessage(tap, false);
  // The predicate ignores the entries it is handed and reads the journal again through
  // followerGot. The wait's result is dropped too, as the expectations that follow decide the
  // outcome.
  emulator.waitForJournal("kind=follower&padCode=PC0005", [&](const Json::Value&) { return followerGot("PC0005", tap); });
  EXPECT_TRUE(followerGot("PC0005", tap));
  // The master's pad is also a member of the group room, so its agent hears the mirrored tap as
  // well.
  EXPECT_TRUE(followerGot("PC0001", tap));

  group->pauseEventSync();
  ASSERT_TRUE(group->isEventSyncPaused());
  // A different x value keeps this message from being confused with the tap that was mirrored
  // earlier.
  const std::string own = R"({"kind":"touch","x":3})";
  client->sendMessage(own, false);
  // Waiting until the phone has the message proves it was sent, so its absence at the follower
  // says something about the pause.
  emulator.waitForJournal("kind=byteRoom", [&](const Json::Value&) { return phoneGot(own); });
  EXPECT_TRUE(phoneGot(own));
  EXPECT_FALSE(followerGot("PC0005", own));

  group->stopEventSync();
  client->stop();
  group->leaveRoom("emu-app", "group-m1", "gc-user");
}

TEST_F(RoomServiceTest, AWrongTokenIsOneRoomError) {
  auto client = startPhone("PC0002", "not-the-token");
  ASSERT_TRUE(observer.waitFor("onRoomError -1000"));
  client->stop();
  // The errors are counted after stop, so a repeat raised while leaving would show up. Each
  // comparison adds 1 for an event that starts with onRoomError and 0 otherwise.
  int errors = 0;
  for (const auto& e : observer.events()) errors += e.rfind("onRoomError", 0) == 0;
  EXPECT_EQ(errors, 1);
}

TEST_F(RoomServiceTest, ThePhonesPictureArrivesAsArgbFramesAndStopsWithTheSession) {
  CountingSink sink;
  auto client = startPhone("PC0005", {}, &sink);
  ASSERT_TRUE(observer.waitFor("onFirstVideoFrame"));
  // Thirty frames show a running picture and not just a single first image.
  ASSERT_TRUE(sink.waitForFrames(30));
  EXPECT_EQ(sink.last(), "720x1280 ARGB");
  client->stop();
  // From here on a delivered frame counts as late, because stop has returned and the program may
  // already have given up its sink.
  sink.markStopped();
  // The phone's media ends once the session has left; frames on their way by
  // then would have arrived.
  emulator.waitForJournal("kind=phone&padCode=PC0005", [](const Json::Value& entries) {
    for (const auto& entry : entries)
      if (entry["event"]["event"] == "stopped") return true;
    return false;
  });
  EXPECT_EQ(sink.late(), 0);
  for (const auto& e : observer.events()) EXPECT_NE(e.rfind("onRoomError", 0), 0u) << e;
}

// The framework's periodic quality reports carry the round trip its stream's
// connection measured (well under 1 ms on loopback), not only the room
// service's own figure (12 ms in the fixture).
TEST_F(RoomServiceTest, NetworkQualityReportsCarryTheMeasuredRoundTrip) {
  CountingSink sink;
  auto client = startPhone("PC0006", {}, &sink);
  ASSERT_TRUE(sink.waitForFrames(10));
  const std::string serviceFigure = R"(onNetworkQuality {"rtt":12,"lossRate":0.000000})";
  std::vector<std::string> measured;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The observer's whole event list is read again on each pass, so the matches are cleared first;
  // otherwise one report would be counted several times. Two reports are required, since a single
  // one would not show that they keep coming.
  while (measured.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    measured.clear();
    for (const auto& e : observer.events())
      if (e.rfind("onNetworkQuality ", 0) == 0 && e != serviceFigure) measured.push_back(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Stops the test here if the deadline passed, as the checks below would otherwise run over too
  // few reports and could pass on none.
  ASSERT_GE(measured.size(), 2u) << "no periodic quality report with a measured round trip came in 20 s";
  for (const auto& e : measured) {
    Json::Value quality;
    // Cuts off the event name and its space, leaving the JSON text of the report.
    ASSERT_TRUE(Json::Reader().parse(e.substr(std::string("onNetworkQuality ").size()), quality)) << e;
    EXPECT_GE(quality["rtt"].asInt(), 0) << e;
    // A loopback round trip; a loaded machine adds tens of milliseconds to it.
    EXPECT_LT(quality["rtt"].asInt(), 1000) << "a loopback round trip: " << e;
    // The loss rate must lie between 0 and 100, so a negative placeholder would fail here.
    EXPECT_GE(quality["lossRate"].asDouble(), 0) << e;
    EXPECT_LE(quality["lossRate"].asDouble(), 100) << e;
  }
  client->stop();
}

// The frames of the media the phone receives from the session, by kind ("video", "audio").
int uplinkFrames(const Json::Value& entries, const std::string& kind) {
  int frames = 0;
  // Takes the highest count reported, not the sum: entries of 10, 20 and 30 frames give 30.
  // Without a matching entry the result is 0.
  for (const auto& entry : entries)
    if (entry["uplink"].asBool() && entry["event"]["event"] == "track" && entry["event"]["kind"] == kind)
      frames = std::max(frames, entry["event"]["frames"].asInt());
  return frames;
}

TEST_F(RoomServiceTest, TheCapturedCameraAndMicrophoneReachThePhoneOncePublished) {
  auto client = startPhone("PC0009");
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  ASSERT_GE(client->getCameraCount(), 1);
  // Capturing and publishing are separate steps, and the phone receives media only when both are
  // done. Stream 0 is the video and stream 1 the audio.
  client->startVideoCapture(0);
  client->publishStream(0);
  client->startAudioCapture(0);
  client->publishStream(1);
  // Both kinds must reach 30 frames in the same look at the journal, so one working stream cannot
  // hide a missing one.
  const auto entries = emulator.waitForJournal("kind=phone&padCode=PC0009", [](const Json::Value& entries) {
    return uplinkFrames(entries, "video") >= 30 && uplinkFrames(entries, "audio") >= 30;
  });
  EXPECT_GE(uplinkFrames(entries, "video"), 30);
  EXPECT_GE(uplinkFrames(entries, "audio"), 30);
  client->stopVideoCapture();
  client->stopAudioCapture();
  client->stop();
  for (const auto& e : observer.events()) EXPECT_NE(e.rfind("onRoomError", 0), 0u) << e;
}

TEST_F(RoomServiceTest, APublishedVideoWithoutACameraStartSendsNoPicture) {
  auto client = startPhone("PC0001");
  ASSERT_TRUE(observer.waitFor("onScreenChange 720 1280 0"));
  client->publishStream(0);  // no startVideoCapture
  client->startAudioCapture(0);
  client->publishStream(1);
  // Six seconds of sound have reached the phone: a picture sent meanwhile would have too.
  const auto entries = emulator.waitForJournal("kind=phone&padCode=PC0001", [](const Json::Value& entries) {
    // Audio frames of 20 ms make 300 of them six seconds.
    return uplinkFrames(entries, "audio") >= 300;
  });
  // An assertion, because without sound arriving the lack of video would prove nothing.
  ASSERT_GE(uplinkFrames(entries, "audio"), 300);
  EXPECT_EQ(uplinkFrames(entries, "video"), 0);
  client->stop();
}

}  // namespace

namespace {

// The phone-media processes this test's emulator runs for the pad.
std::vector<pid_t> phoneMediaOf(const std::string& pad) {
  return orvo::test::ownProcessesWith({"phone-media", orvo::test::padCodeArgument(pad)});
}

struct Blackout {
  const char* name;
  int ms;  // 0: the phone never comes back
};
// gtest finds this function by argument lookup and uses it to print the parameter, which would
// otherwise appear as raw bytes.
void PrintTo(const Blackout& b, std::ostream* os) { *os << b.name; }

// Runs the same test for a phone that returns and for one that does not, by freezing its media
// processes with signals.
struct RoomDeadPathTest : RoomServiceTest, ::testing::WithParamInterface<Blackout> {
  void TearDown() override {
    // A failed assertion can leave the test body while the processes are frozen. They are resumed
    // before the base class tears down, and a process that is already running just carries on.
    for (pid_t pid : phones) kill(pid, SIGCONT);
    RoomServiceTest::TearDown();
  }
  // What the window hears of the connection, in order.
  std::string connectionStates() const {
    // Only connection events are kept, joined by spaces, so a test can compare their order and
    // number in one string. It covers the session from its start, so the first connection must not
    // add an onConnected of its own.
    std::string states;
    for (const auto& e : observer.events())
      if (e == "onConnected" || e == "onDisconnected" || e == "onClose" || e.rfind("onRoomError", 0) == 0)
        states += (states.empty() ? "" : " ") + e;
    return states;
  }
  // Kept in the fixture and not in the test body, so that TearDown can still reach the processes.
  std::vector<pid_t> phones;
};

// The stand-in's media path reads silent after 8 s and fails after 15 s; the
// session says so (silent, back, or the connection lost).
TEST_P(RoomDeadPathTest, ASilentPhoneComesBackOrItsConnectionIsReportedLost) {
  using namespace std::chrono;
  const Blackout& blackout = GetParam();
  CountingSink sink;
  auto client = startPhone("PC0005", {}, &sink);
  ASSERT_TRUE(sink.waitForFrames(10));
  phones = phoneMediaOf("PC0005");
  ASSERT_FALSE(phones.empty()) << "the phone's phone-media process is not to be found";
  for (const auto& e : observer.events()) ASSERT_NE(e.rfind("onRoomError", 0), 0u) << "before the blackout: " << e;
  // SIGSTOP freezes the process without closing its sockets, so the session sees silence and not
  // an orderly end. It cannot be caught or ignored.
  for (pid_t pid : phones) ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto stopped = steady_clock::now();
  const auto since = [&] { return static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - stopped).count()); };
  if (blackout.ms > 0) {
    // The ten second blackout lies between the 8 s and 15 s limits, long enough to be reported
    // silent and short enough not to lose the connection.
    EXPECT_TRUE(observer.waitFor("onDisconnected", milliseconds(blackout.ms)))
        << "the phone was silent for " << since() << " ms and the session did not say so";
    // The 200 ms allow for the last packet having arrived a little before the clock was started,
    // so 7800 ms is the earliest accepted report.
    EXPECT_GE(since(), 8000 - 200) << "the path was reported silent before its receiving timeout";
    while (since() < blackout.ms) std::this_thread::sleep_for(milliseconds(50));  // the blackout itself
    for (pid_t pid : phones) ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The total is read after the phone resumes, so the ten further frames must come on top of
    // what the sink already had.
    const int before = sink.frames();
    EXPECT_TRUE(sink.waitForFrames(before + 10, seconds(5)))
        << "only " << sink.frames() - before << " frames in the 5 s after the phone came back";
    EXPECT_TRUE(observer.waitFor("onConnected", seconds(5))) << "the session heard: " << connectionStates();
    EXPECT_EQ(connectionStates(), "onDisconnected onConnected");
  } else {
    // A lost connection, as the other back-ends say it, not a room error (which the window
    // takes for the service's own notice).
    EXPECT_TRUE(observer.waitFor("onClose", seconds(25)))
        << "the phone was silent for " << since() << " ms and the session still reads fine: " << connectionStates();
    // The 25 s limit above leaves ten seconds beyond the path's failure time, while this bound of
    // 14800 ms refuses a loss that is reported too soon.
    EXPECT_GE(since(), 15000 - 200) << "the connection was reported lost before the path failed";
    EXPECT_EQ(connectionStates(), "onDisconnected onClose");
  }
  client->stop();
}

// The name becomes part of the gtest test name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Phone, RoomDeadPathTest,
                         ::testing::Values(Blackout{"BackAfterTenSeconds", 10000}, Blackout{"GoneForGood", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
