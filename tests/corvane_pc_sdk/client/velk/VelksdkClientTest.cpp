// The stream-type-3 session through the real cloud-rendering library against the emulator.
#include "OwnProcesses.h"

#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <malloc.h>
#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../p2p/support/LogCapture.h"
#include "EmulatorRun.h"
#include "RecordingObserver.h"
#include "VelkAccessInfo.h"
#include "client/velk/VelksdkClient.h"
#include "corvane/GroupControl.h"
#include "corvane/VideoRenderSink.h"
#include "velk_bridge/VelksdkManager.h"

namespace corvane {
namespace {

using fakes::EmulatorRun;
using fakes::RecordingObserver;
using fakes::velkAccessInfo;

#ifndef CRV_VELK_CYCLES
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}
#endif

class CountingSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    width_ = frame->width;
    height_ = frame->height;
    format_ = frame->format;
    changed_.notify_all();
  }
  VideoDrawSize drawSize() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }
  void drawAt(VideoDrawSize drawn) {
    std::lock_guard<std::mutex> lock(mutex_);
    drawn_ = drawn;
  }
  bool waitFrames(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_ >= count; });
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int width() {
    std::lock_guard<std::mutex> lock(mutex_);
    return width_;
  }
  int format() {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
  }
  // Whether pictures of that size arrive within the limit (the size shown last, whatever it is).
  bool waitSize(int width, int height, std::chrono::milliseconds limit, std::string* shown) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool arrived = changed_.wait_for(lock, limit, [&] { return width_ == width && height_ == height; });
    *shown = std::to_string(width_) + "x" + std::to_string(height_);
    return arrived;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  VideoDrawSize drawn_;
  int frames_ = 0;
  int width_ = 0;
  int height_ = 0;
  int format_ = 0;
};

class VelksdkClientSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    emulator_ = new EmulatorRun();
    ASSERT_TRUE(emulator_->start(CRV_EMULATOR_FIXTURE));
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }

  std::shared_ptr<VelksdkClient> startClient(const std::string& pad) { return startClient(pad, &observer_, &sink_); }
  std::shared_ptr<VelksdkClient> startClient(const std::string& pad, RecordingObserver* observer,
                                             CountingSink* sink) {
    PhoneConfig config;
    config.padCode = pad;
    config.eventUid = "attempt-" + pad;
    config.resolution = 12;
    config.frameRate = 3;
    config.bitrate = 3;
    auto client = std::make_shared<VelksdkClient>(config);
    client->initCallbackContext();
    client->setSessionObserver(observer);
    client->setVideoSink(sink);
    client->start("1300000001_token-" + pad, velkAccessInfo(*emulator_, {pad}), "", pad, "", "", "");
    return client;
  }

  // The answerer's session serving pad (the latest).
  static std::string mediaSession(const std::string& pad) {
    std::string session;
    for (const auto& entry : emulator_->journal("kind=velk")) {
      if (entry["what"].isNull() && entry["instances"].isArray() && !entry["instances"].empty() &&
          entry["instances"][0].asString() == pad)
        session = entry["session"].asString();
    }
    return session;
  }

  // Texts the answerer got on label from pad's session, once done holds for them.
  static std::vector<std::string> received(const std::string& pad, const std::string& label,
                                           const std::function<bool(const std::vector<std::string>&)>& done) {
    std::vector<std::string> texts;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      texts.clear();
      const std::string session = mediaSession(pad);
      for (const auto& entry : emulator_->journal("kind=velk"))
        if (entry["what"] == "message" && entry["session"] == session && entry["label"] == label)
          texts.push_back(entry["text"].asString());
      if (done(texts)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return texts;
  }

  static EmulatorRun* emulator_;
  RecordingObserver observer_;
  CountingSink sink_;
};

EmulatorRun* VelksdkClientSessionTest::emulator_ = nullptr;

#ifndef CRV_VELK_CYCLES
TEST_F(VelksdkClientSessionTest, StreamsTouchesAndKeysReachThePhone) {
  const std::string pad = "velk-pad-1";
  auto client = startClient(pad);
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  ASSERT_TRUE(sink_.waitFrames(30, std::chrono::seconds(10)));
  EXPECT_EQ(sink_.width(), 320);
  EXPECT_EQ(sink_.format(), ARGB);

  // The agent hears of the stream once its channel is open, then the initial state.
  const auto onAndroid = received(pad, "cs_android_23332", [](const std::vector<std::string>& texts) {
    return texts.size() >= 2;
  });
  ASSERT_GE(onAndroid.size(), 2u);
  EXPECT_EQ(onAndroid[0], VelksdkClient::streamConnectedMessage());
  EXPECT_EQ(onAndroid[1], "{\"key\":\"initialized\"}");

  // The phone reports its screen; a tap of the window maps onto it.
  Json::Value screen;
  screen["width"] = 1080;
  screen["height"] = 1920;
  screen["isVertical"] = true;
  Json::Value refresh;
  refresh["key"] = "refreshUiType";
  refresh["data"] = Compact(screen);
  Json::Value send;
  send["label"] = "cs_android_23332";
  send["text"] = Compact(refresh);
  emulator_->control("POST", "/velk/sessions/" + mediaSession(pad) + "/send", send);
  ASSERT_TRUE(observer_.waitFor("onScreenChange 1080 1920 0"));
  // The phone's own reports reach the observer.
  const std::pair<const char*, const char*> reports[] = {
      {"clipboard", R"({"content":"copied"})"},
      {"inputState", R"({"isOpen":true,"imeOptions":6})"},
      {"videoAndAudioControl", R"({"isFront":false,"isOpen":true})"},
      {"callBack", R"({"type":"startVideoInjection","data":"{\"isSuccess\":true,\"code\":\" 7x\",\"content\":\"ok\"}"})"},
  };
  for (const auto& report : reports) {
    Json::Value message;
    message["key"] = report.first;
    message["data"] = report.second;
    send["text"] = Compact(message);
    emulator_->control("POST", "/velk/sessions/" + mediaSession(pad) + "/send", send);
  }
  EXPECT_TRUE(observer_.waitFor("onClipboardMessage copied"));
  EXPECT_TRUE(observer_.waitFor("onImeInputState 1 6"));
  EXPECT_TRUE(observer_.waitFor("onCameraChanged 01"));
  EXPECT_TRUE(observer_.waitFor("onMicrophoneChanged 1"));
  EXPECT_TRUE(observer_.waitFor("onInjectVideoStreamResult start 1 7 ok"));
  {
    // The library's content events: the log gets their kind and size, never their text.
    test::LogCapture log;
    const struct {
      const char* type;
      const char* data;
      const char* secret;
      const char* logged;
    } pushes[] = {
        {"clipboard_event", R"({"text":"clip-s3cr3t-text"})", "clip-s3cr3t-text", "clipboard data length="},
        {"notification_event", R"({"package_name":"com.bank","title":"Bank","text":"Your code is 493817"})",
         "493817", "notification data length="},
        {"trans_message", R"({"package_name":"com.app","msg":"APP-s3cr3t-PAYLOAD"})", "s3cr3t-PAYLOAD",
         "app message data length="},
    };
    for (const auto& p : pushes) {
      Json::Value message;
      message["type"] = p.type;
      message["data"] = Parse(p.data);
      Json::Value push;
      push["label"] = "cloud_device";
      push["text"] = Compact(message);
      emulator_->control("POST", "/velk/sessions/" + mediaSession(pad) + "/send", push);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!log.contains(p.logged) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(log.contains(p.logged)) << "the " << p.type << " event was not logged as " << p.logged;
    }
    ASSERT_TRUE(observer_.waitFor("onClipboardMessage clip-s3cr3t-text"));
    for (const auto& p : pushes)
      for (const auto& line : log.lines())
        EXPECT_EQ(line.find(p.secret), std::string::npos) << "the " << p.type << " text was logged: " << line;
  }
  // The emulator's picture is landscape (320x240): a landscape window shows it as it is.
  client->sendMultiTouchEvent("finger-a", 0, 480, 270, 960, 540);
  client->sendMultiTouchEvent("finger-a", 1, 480, 270, 960, 540);
  client->sendMessage("{\"touchType\":\"keystroke\",\"keyCode\":4}", false);
  // A tap of the window as the phone client words it.
  client->sendMessage("{\"action\":0,\"coords\":[{\"pressure\":0.7,\"x\":100.0,\"y\":50.0}],\"heightPixels\":568,"
                      "\"pointCount\":1,\"t\":1,\"touchType\":\"gesture\",\"widthPixels\":320}\n",
                      false);

  const auto km = received(pad, "km", [](const std::vector<std::string>& texts) { return texts.size() >= 5; });
  std::vector<Json::Value> touches, keys;
  for (const auto& text : km) {
    const Json::Value message = Parse(text);
    if (message["type"] == "event_touch") touches.push_back(message);
    if (message["type"] == "keyboard") keys.push_back(message);
  }
  ASSERT_EQ(touches.size(), 3u);
  EXPECT_EQ(touches[2]["x"].asDouble(), 100);
  EXPECT_EQ(touches[2]["width"].asInt(), 320);
  EXPECT_NEAR(touches[2]["pressure"].asDouble(), 0.7, 1e-6);
  EXPECT_EQ(touches[0]["x"].asDouble(), 480);
  EXPECT_EQ(touches[0]["y"].asDouble(), 270);
  EXPECT_EQ(touches[0]["width"].asInt(), 960);
  EXPECT_EQ(touches[0]["height"].asInt(), 540);
  EXPECT_EQ(touches[0]["finger_id"].asInt(), 0);
  EXPECT_EQ(touches[0]["event_type"].asInt(), 0);
  EXPECT_EQ(touches[1]["event_type"].asInt(), 2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]["key"].asInt(), 158);
  EXPECT_TRUE(keys[0]["down"].asBool());
  EXPECT_FALSE(keys[1]["down"].asBool());

  // A new definition asks the phone for a profile fitted to its landscape picture: 540 high,
  // as wide as 320x240 makes it, at the definition's frame rate and bitrates.
  client->sendMessage("{\"touchType\":\"eventSdk\",\"content\":\"{\\\"type\\\":\\\"definitionUpdata\\\","
                      "\\\"definitionId\\\":12,\\\"framerateId\\\":3,\\\"bitrateId\\\":3}\"}",
                      false);
  const auto acks = received(pad, "ack", [](const std::vector<std::string>& texts) {
    for (const auto& text : texts)
      if (text.find("res_mode") != std::string::npos) return true;
    return false;
  });
  Json::Value profile;
  for (const auto& text : acks) {
    const Json::Value envelope = Parse(text);
    if (envelope["data"]["type"] == "res_mode") profile = envelope["data"];
  }
  EXPECT_EQ(profile["video_width"].asInt(), 720) << profile;
  EXPECT_EQ(profile["video_height"].asInt(), 540) << profile;
  EXPECT_EQ(profile["fps"].asInt(), 30) << profile;
  EXPECT_EQ(profile["max_bitrate"].asInt(), 2000) << profile;
  EXPECT_EQ(profile["min_bitrate"].asInt(), 1000) << profile;

  // The lowest definition, 144 high, is smaller than the phone's 320x240: its pictures shrink to fit.
  client->sendMessage("{\"touchType\":\"eventSdk\",\"content\":\"{\\\"type\\\":\\\"definitionUpdata\\\","
                      "\\\"definitionId\\\":7,\\\"framerateId\\\":3,\\\"bitrateId\\\":3}\"}",
                      false);
  std::string shown;
  EXPECT_TRUE(sink_.waitSize(192, 144, std::chrono::seconds(20), &shown))
      << "after the change to definition 7 the window should show 192x144 pictures, it shows " << shown;

  client->stop();
  client->stop();
  client.reset();
  for (const auto& event : observer_.events())
    EXPECT_EQ(event.rfind("onErrorForAttempt", 0), std::string::npos) << event;
}

// The phone's 320x240 pictures come scaled to the size the window draws them
// (to even sides), and whole when it draws them larger or does not say.
TEST_F(VelksdkClientSessionTest, APictureComesAtTheSizeTheSinkDrawsIt) {
  struct Case {
    const char* name;
    VideoDrawSize drawn;
    int width, height;
  };
  const Case cases[] = {
      {"drawn at half", {160, 120}, 160, 120},
      {"drawn at an odd size", {101, 50}, 102, 76},
      {"drawn larger", {640, 480}, 320, 240},
      {"sink does not say", {}, 320, 240},
  };
  auto client = startClient("velk-pad-1");
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  for (const Case& c : cases) {
    sink_.drawAt(c.drawn);
    std::string shown;
    EXPECT_TRUE(sink_.waitSize(c.width, c.height, std::chrono::seconds(20), &shown))
        << c.name << ": drawn at " << c.drawn.width << "x" << c.drawn.height << " the pictures should come at "
        << c.width << "x" << c.height << ", they come at " << shown;
  }
  EXPECT_EQ(sink_.format(), ARGB);
  client->stop();
}

// A finger pressed again without its release keeps its slot, so other fingers still find free ones.
TEST_F(VelksdkClientSessionTest, RepeatedPressesOfOneFingerLeaveSlotsForOthers) {
  const std::string pad = "velk-pad-touch";
  auto client = startClient(pad);
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(10)));
  for (int press = 0; press < 10; ++press) client->sendMultiTouchEvent("finger-a", 0, 480, 270, 960, 540);
  client->sendMultiTouchEvent("finger-b", 0, 100, 100, 960, 540);
  client->sendMultiTouchEvent("finger-b", 1, 100, 100, 960, 540);
  client->sendMultiTouchEvent("finger-a", 1, 480, 270, 960, 540);

  std::vector<Json::Value> touches;
  received(pad, "km", [&](const std::vector<std::string>& texts) {
    touches.clear();
    for (const auto& text : texts) {
      const Json::Value message = Parse(text);
      if (message["type"] == "event_touch") touches.push_back(message);
    }
    return touches.size() >= 13u;
  });
  ASSERT_EQ(touches.size(), 13u) << "the phone got " << touches.size() << " touches, not the 13 sent";
  for (int press = 0; press < 10; ++press)
    EXPECT_EQ(touches[press]["finger_id"].asInt(), 0) << "press " << press << " of one finger moved to another slot";
  EXPECT_EQ(touches[10]["finger_id"].asInt(), 1) << "the second finger's press took slot " << touches[10]["finger_id"];
  EXPECT_EQ(touches[11]["event_type"].asInt(), 2) << "the second finger's release came as " << touches[11];
  EXPECT_EQ(touches[12]["finger_id"].asInt(), 0) << "the first finger's release came as " << touches[12];
  client->stop();
}

// What the emulator's instances of a group got from their master, per instance: touches and keys.
std::pair<int, int> followerInput(EmulatorRun& emulator, const std::string& pad) {
  std::pair<int, int> seen{0, 0};
  for (const auto& entry : emulator.journal("kind=follower&service=velk&padCode=" + pad)) {
    const std::string data = entry["data"].asString();
    if (data.find("\"event_touch\"") != std::string::npos) ++seen.first;
    if (data.find("\"keyboard\"") != std::string::npos) ++seen.second;
  }
  return seen;
}

// The master of a type-3 event sync accesses its group: the service streams the master alone, as its
// offer asks, and repeats its touches and keys on the followers of its sync list; paused, the list
// holds only the master.
TEST_F(VelksdkClientSessionTest, AGroupMasterStreamsItselfAndItsInputReachesItsFollowers) {
  const std::vector<std::string> pads = {"velk-master", "velk-follower-1", "velk-follower-2"};
  VelksdkManager::getInstance().cacheBatchCredentials("1300000001_group-token", velkAccessInfo(*emulator_, pads),
                                                      pads);
  GroupControl* group = GroupControl::instance();
  BatchPhoneConfig sync;
  sync.streamType = 3;
  sync.podIdList = pads;
  group->startEventSync(sync);
  group->setEventSyncMaster(pads[0]);
  ASSERT_TRUE(group->isEventSyncMasterForStreamType(pads[0], 3));

  auto client = startClient(pads[0]);
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  ASSERT_TRUE(sink_.waitFrames(10, std::chrono::seconds(20)));

  auto tapAndKey = [&] {
    client->sendMessage(R"({"touchType":"gesture","action":0,"fingerID":0,"widthPixels":720,"heightPixels":1280,)"
                        R"("coords":[{"x":100,"y":200}]})", false);
    client->sendMessage(R"({"touchType":"gesture","action":1,"fingerID":0,"widthPixels":720,"heightPixels":1280,)"
                        R"("coords":[{"x":100,"y":200}]})", false);
    client->sendMessage(R"({"touchType":"keystroke","keyCode":3})", false);
  };
  auto waitFollowers = [&](int touches, int keys) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (followerInput(*emulator_, pads[1]) == std::make_pair(touches, keys) &&
          followerInput(*emulator_, pads[2]) == std::make_pair(touches, keys))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // Waits until the service's latest sync list of the group has that many instances: input sent
  // before it arrives follows the earlier list.
  const auto syncListOf = [&](Json::ArrayIndex size) {
    for (int i = 0; i < 400; ++i) {
      Json::ArrayIndex latest = 0;
      bool seen = false;
      for (const auto& entry : emulator_->journal("kind=velk"))
        if (entry["what"] == "group") {
          latest = entry["syncList"].size();
          seen = true;
        }
      if (seen && latest == size) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(syncListOf(pads.size())) << "the master never sent its sync list of " << pads.size();
  tapAndKey();
  EXPECT_TRUE(waitFollowers(2, 2)) << "each follower got (touches, keys) (" << followerInput(*emulator_, pads[1]).first
                                   << ", " << followerInput(*emulator_, pads[1]).second << ") and ("
                                   << followerInput(*emulator_, pads[2]).first << ", "
                                   << followerInput(*emulator_, pads[2]).second << "), not (2, 2)";
  EXPECT_EQ(followerInput(*emulator_, pads[0]), std::make_pair(0, 0)) << "the master is no follower of itself";

  // One media session streamed the master only. The journal holds the
  // sessions of every case run in this process: only those of the group count.
  int sessions = 0;
  for (const auto& entry : emulator_->journal("kind=velk")) {
    if (!entry["what"].isNull() || !entry["instances"].isArray()) continue;
    const bool ofTheGroup = std::any_of(entry["instances"].begin(), entry["instances"].end(), [&](const Json::Value& id) {
      return std::find(pads.begin(), pads.end(), id.asString()) != pads.end();
    });
    if (!ofTheGroup) continue;
    ++sessions;
    EXPECT_EQ(entry["instances"].size(), 1u) << "the answer streamed " << entry["instances"].size() << " instances";
    EXPECT_EQ(entry["instances"][0].asString(), pads[0]);
  }
  EXPECT_GE(sessions, 1);

  client->pauseEventSync();
  ASSERT_TRUE(group->isEventSyncPaused());
  ASSERT_TRUE(syncListOf(1)) << "paused, the master's sync list did not shrink to the master";
  tapAndKey();
  // The channels do not keep order among each other: the paused input must have arrived before the
  // resumed list is sent.
  const std::string masterSession = mediaSession(pads[0]);
  const auto keysAtMaster = [&] {
    int keys = 0;
    for (const auto& entry : emulator_->journal("kind=velk"))
      if (entry["what"] == "message" && entry["session"] == masterSession && entry["label"] == "km" &&
          entry["text"].asString().find("\"keyboard\"") != std::string::npos)
        ++keys;
    return keys;
  };
  for (int i = 0; i < 400 && keysAtMaster() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(keysAtMaster(), 4) << "the master's phone got " << keysAtMaster() << " key events, not 4";
  client->resumeEventSync();
  ASSERT_TRUE(syncListOf(pads.size())) << "resumed, the master's sync list did not grow back";
  tapAndKey();
  EXPECT_TRUE(waitFollowers(4, 4)) << "after pause and resume each follower got ("
                                   << followerInput(*emulator_, pads[1]).first << ", "
                                   << followerInput(*emulator_, pads[1]).second << "), not (4, 4)";
  client->stop();
  group->stopEventSync();
}

#endif

#ifdef CRV_VELK_CYCLES
int64_t RssKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  int64_t kb = 0;
  while (status && std::fgets(line, sizeof(line), status))
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  if (status) std::fclose(status);
  return kb;
}

// Open and close one phone 200 times, each time until its picture arrives; the media peer's
// session is ended from its side after each close.
TEST_F(VelksdkClientSessionTest, TwoHundredOpenCloseCycles) {
  // Contended threads make glibc open further malloc arenas, which reads as
  // growth though nothing leaks: one arena keeps the figure honest.
  mallopt(M_ARENA_MAX, 1);
  int64_t warmKb = 0;
  for (int cycle = 0; cycle < 200; ++cycle) {
    const std::string pad = "velk-cycle-" + std::to_string(cycle);
    RecordingObserver observer;
    CountingSink sink;
    auto client = startClient(pad, &observer, &sink);
    // Generous bounds: a loaded machine may take long for one connect.
    ASSERT_TRUE(observer.waitFor("onConnected", std::chrono::seconds(60))) << "cycle " << cycle;
    ASSERT_TRUE(sink.waitFrames(1, std::chrono::seconds(60))) << "cycle " << cycle;
    client->stop();
    client.reset();
    Json::Value close;
    close["label"] = "ack";
    emulator_->control("POST", "/velk/sessions/" + mediaSession(pad) + "/close-channel", close);
    if (cycle == 9) warmKb = RssKb();
  }
  const int64_t growthKb = RssKb() - warmKb;
  std::printf("RSS growth over 190 cycles: %ld kB\n", static_cast<long>(growthKb));
  EXPECT_LT(growthKb, 40 * 1024);
}
#else
TEST_F(VelksdkClientSessionTest, RefusedAccessReportsTheClosedSession) {
  const std::string pad = "velk-pad-busy";
  Json::Value busy;
  busy["busy"] = true;
  emulator_->control("PUT", "/velk/instances/" + pad, busy);
  auto client = startClient(pad);
  const std::string error = observer_.waitForPrefix("onErrorForAttempt 2 ");
  ASSERT_FALSE(error.empty());
  EXPECT_NE(error.find("\"request_id\":\""), std::string::npos) << error;
  EXPECT_NE(error.find(" attempt-" + pad + " 3"), std::string::npos) << error;
  client->stop();
  busy["busy"] = false;
  emulator_->control("PUT", "/velk/instances/" + pad, busy);
}
#endif

#ifndef CRV_VELK_CYCLES
// The media answerer of this test's emulator (the newest), or -1.
pid_t AnswererOfThisTest() {
  const auto found = orvo::test::ownProcessesWith({"orvo_emulator.velk_answerer"});
  return found.empty() ? -1 : *std::max_element(found.begin(), found.end());
}

// The answerer stopped for 20 s: past the 15 s receiving timeout the library
// reconnects and the client says so; once the answerer is back, so is the picture.
TEST_F(VelksdkClientSessionTest, ASilentEdgeIsReportedAndTheSessionReconnects) {
  using namespace std::chrono;
  const std::string pad = "velk-pad-silent";
  auto client = startClient(pad);
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  ASSERT_TRUE(sink_.waitFrames(10, seconds(10)));
  const pid_t answerer = AnswererOfThisTest();
  ASSERT_GT(answerer, 0) << "the emulator's answerer is not to be found";
  ASSERT_EQ(kill(answerer, SIGSTOP), 0);
  const auto stopped = steady_clock::now();
  const auto since = [](steady_clock::time_point from) {
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - from).count());
  };
  const bool noticed = observer_.waitFor("onDisconnected", seconds(15 + 5));
  const long noticedAfter = since(stopped);
  while (since(stopped) < 20000) std::this_thread::sleep_for(milliseconds(50));  // the blackout
  kill(answerer, SIGCONT);
  ASSERT_TRUE(noticed) << "the edge was silent for " << noticedAfter << " ms and the client said nothing";
  EXPECT_GE(noticedAfter, 15000 - 200) << "reported before the receiving timeout";
  const auto resumed = steady_clock::now();
  const int before = sink_.frames();
  // A new connection: the library's reconnect delay, then the access and the first picture.
  EXPECT_TRUE(sink_.waitFrames(before + 10, seconds(30)))
      << "no picture " << since(resumed) << " ms after the edge came back; events: " << observer_.events().size();
  std::cout << "picture back " << since(resumed) << " ms after the edge\n";
  int connects = 0;
  for (const auto& e : observer_.events()) connects += e == "onConnected";
  EXPECT_EQ(connects, 2) << "connected, then connected again after the reconnection";
  for (const auto& e : observer_.events()) EXPECT_NE(e.rfind("onErrorForAttempt", 0), 0u) << e;
  client->stop();
}

// Channel handles the library holds. It hands them out as ids counting from 1
// and answers a send on one it no longer holds with VELK_DATA_CHANNEL_CLOSED;
// the cases of one process make far fewer than the ids looked at here.
int heldChannelHandles() {
  int held = 0;
  const uint8_t probe[] = {'{', '}'};
  for (uintptr_t id = 1; id <= 100; ++id)
    held += velk_data_channel_send(reinterpret_cast<VelkDataChannelHandle>(id), probe, sizeof(probe)) !=
            VELK_DATA_CHANNEL_CLOSED;
  return held;
}

// Twice the media peer falls silent until the library gives the connection
// up; each time it connects again and the client opens its channel anew,
// closing the handle of the last connection.
TEST_F(VelksdkClientSessionTest, ReconnectionsLeaveOneChannelHandle) {
  const std::string pad = "velk-pad-reconnects";
  const int heldBefore = heldChannelHandles();
  auto client = startClient(pad);
  ASSERT_TRUE(observer_.waitFor("onConnected"));
  const auto count = [&](const char* name) {
    const auto events = observer_.events();
    return static_cast<int>(std::count(events.begin(), events.end(), name));
  };
  const auto waitCount = [&](const char* name, int wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count(name) < wanted && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return count(name) >= wanted;
  };
  EXPECT_EQ(heldChannelHandles() - heldBefore, 1) << "held after the first connection";
  const pid_t answerer = AnswererOfThisTest();
  ASSERT_GT(answerer, 0) << "the emulator's answerer is not to be found";
  for (int reconnection = 1; reconnection <= 2; ++reconnection) {
    ASSERT_EQ(kill(answerer, SIGSTOP), 0);
    // Past the library's receiving timeout.
    const bool lost = waitCount("onDisconnected", reconnection);
    kill(answerer, SIGCONT);
    ASSERT_TRUE(lost) << "the silent peer was never noticed, reconnection " << reconnection;
    ASSERT_TRUE(waitCount("onConnected", reconnection + 1)) << "not connected again, reconnection " << reconnection;
    EXPECT_EQ(heldChannelHandles() - heldBefore, 1) << "held after reconnection " << reconnection;
  }
  client->stop();
  EXPECT_EQ(heldChannelHandles(), heldBefore) << "held after the stop";
}
#endif


}  // namespace
}  // namespace corvane
