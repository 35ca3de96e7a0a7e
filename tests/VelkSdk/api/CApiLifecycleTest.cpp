/*
 * Exercises C API sessions from creation to destruction and checks the threads, log lines,
 * uploaded reports and sent commands they leave behind. The fixture's tests share a client whose
 * access service refuses connections, so a session that asks for access closes by itself; the
 * other tests talk to an emulator and set up their own client. Session events come on a worker
 * thread, so callbacks leave their findings in a struct or an atomic flag that the test polls with
 * WaitFor. Where a test needs calls beyond the C interface, it borrows the SessionImpl behind the
 * handle and gives that reference up before the session is destroyed.
 */
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "api/c_session_registry.h"
#include "SessionHarness.h"
#include "VelkEmulator.h"
#include "capturing_logger.h"
#include "core/monitoring/global_report_scheduler.h"
#include "core/probe/global_probe_manager.h"
#include "core/session/session_core.h"
#include "core/datachannel/ack_message_sender.h"
#include "core/datachannel/message_builder.h"
#include "core/session/session_impl.h"
#include "utils/base64_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"
#include "velk/velk_sdk.h"

namespace velksdk {
namespace {

// Linux lists one entry per thread of the process in this directory. Names that begin with a dot
// are skipped, which leaves out "." and "..". The result is 0 if the directory cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Polls on the calling thread about every 10 ms. The condition is tested before the clock, so one
// that already holds succeeds even with a limit of 0, and one that comes true during the last
// sleep still counts.
bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Access information for one instance served at that access address.
std::string AccessInfo(const std::string& address, const std::string& instance) {
  // The instance goes in twice, as a bare id and as an entry with its address and signature. The
  // finished JSON is Base64 encoded, which is the form handed to velk_client_init.
  Json::Value group;
  group["WebRTCAddress"] = address;
  group["OperatorAddress"] = "https://127.0.0.1:9";
  group["Timestamp"] = 1;
  group["SecretId"] = "sid";
  group["AppId"] = 1300;
  group["InstanceIds"].append(instance);
  Json::Value entry;
  entry["Id"] = instance;
  entry["IP"] = "127.0.0.1";
  entry["Sign"] = "sign";
  group["Instances"].append(entry);
  Json::Value root;
  root["AccessInfo"].append(group);
  return Base64Utils::Base64Encode(StringUtil::ToJsonString(root));
}

// Access information for one instance whose access service refuses at once.
std::string RefusingAccessInfo() { return AccessInfo("http://127.0.0.1:9", "x"); }

// Gives each test a captured log and an initialised client. GoogleTest runs TearDown even after a
// fatal failure in the test body, so the client is released then too.
class CApiLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that the environment already has.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    log_ = test::CapturingLogger::Install(2);
    client_ = velk_client_get_instance();
    // Needs a name of its own: config holds only a pointer into this string, which must stay alive
    // through the init call.
    const std::string info = RefusingAccessInfo();
    VelkConfig config{"1300_token", info.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
    ASSERT_EQ(velk_client_init(client_, &config), VELK_SUCCESS);
  }
  void TearDown() override { velk_client_release(client_); }

  std::shared_ptr<test::CapturingLogger> log_;
  VelkClientHandle client_ = nullptr;
};

void IgnoreEvent(void*, VelkSessionEvent, const char*) {}

TEST_F(CApiLifecycleTest, FiveHundredSessionsFromFourThreads) {
  // A first session brings up what lives for the whole process.
  velk_client_destroy_session(client_, velk_client_create_session(client_, nullptr));
  // Taken after the first session, so threads that stay for the whole process are not mistaken for
  // leaked ones.
  const int baseline = ThreadCount();
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 125; ++i) {
        ::VelkSessionConfig config{};
        config.statsInterval = 1;
        config.enable_audio = true;
        config.concurrentStreamingInstances = 1;
        // Threads alternate between the default and an explicit configuration, and start on
        // opposite ones: thread 0 begins with null, thread 1 with &config. Over 4 times 125
        // sessions that makes 250 of each.
        VelkSessionHandle session = velk_client_create_session(client_, (i + t) % 2 ? &config : nullptr);
        // A failed creation does not end the thread; it shows up afterwards as a total below 500.
        if (!session) continue;
        ++made;
        VelkSessionObserver observer{nullptr, &IgnoreEvent, nullptr};
        velk_session_set_observer(session, &observer);
        char id[64];
        // The call must succeed for a session that never asked for access, and give an empty id.
        EXPECT_TRUE(velk_session_get_request_id(session, id, sizeof(id)));
        EXPECT_STREQ(id, "");
        velk_session_send_keyboard_event(session, 4, true);
        velk_client_destroy_session(client_, session);
        // The handle is stale by now, and the API has to refuse it rather than answer for a
        // session that is gone.
        EXPECT_FALSE(velk_session_get_request_id(session, id, sizeof(id)));
      }
    });
  }
  // Joined before the count, so that the test's own four threads are not part of it.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 500);
  // Polled because a session's threads may end a little after the destroy call. The comparison is
  // "at most", since threads counted in the baseline may have ended meanwhile.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= baseline; }, 10000))
      << ThreadCount() << " threads, " << baseline << " before";
}

// Each session destroys itself from inside its closed event, on its own worker.
struct SelfDestroying {
  VelkClientHandle client = nullptr;
  VelkSessionHandle session = nullptr;
  std::string requestId;
  bool requestIdRead = false;
  // Set last by the callback. The test reads requestId and requestIdRead only after seeing it
  // true, which is why those two need no lock.
  std::atomic<bool> destroyed{false};
};

// Acts on the first closed event and ignores the rest. The id has to be read before the destroy,
// because the handle is of no use afterwards.
void DestroyOnClose(void* user_data, VelkSessionEvent event, const char*) {
  auto* self = static_cast<SelfDestroying*>(user_data);
  if (event != VELK_EVENT_STATE_CLOSED || self->destroyed) return;
  char id[128] = {};
  // A waiting call inside a callback runs in place.
  self->requestIdRead = velk_session_get_request_id(self->session, id, sizeof(id));
  self->requestId = id;
  velk_client_destroy_session(self->client, self->session);
  self->destroyed = true;
}

TEST_F(CApiLifecycleTest, SessionsDestroyedInsideTheirOwnWorker) {
  velk_client_destroy_session(client_, velk_client_create_session(client_, nullptr));
  const int baseline = ThreadCount();
  std::vector<std::unique_ptr<SelfDestroying>> sessions;
  const char* ids[] = {"x"};
  for (int i = 0; i < 8; ++i) {
    auto self = std::make_unique<SelfDestroying>();
    self->client = client_;
    // The handle is stored before the observer is set and access begins, since the callback reads
    // it from another thread.
    self->session = velk_client_create_session(client_, nullptr);
    ASSERT_NE(self->session, nullptr);
    VelkSessionObserver observer{self.get(), &DestroyOnClose, nullptr};
    velk_session_set_observer(self->session, &observer);
    velk_session_access(self->session, ids, 1, false);
    // The vector holds pointers, so growing it moves no SelfDestroying object and the address
    // given to the observer stays good.
    sessions.push_back(std::move(self));
  }
  for (const auto& self : sessions) {
    // The limit is for each session in turn, not for all eight together.
    ASSERT_TRUE(WaitFor([&] { return self->destroyed.load(); }, 30000));
    EXPECT_TRUE(self->requestIdRead);
    EXPECT_EQ(self->requestId.size(), 36u) << self->requestId;
  }
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= baseline; }, 10000))
      << ThreadCount() << " threads, " << baseline << " before";
}

// The client runs the report scheduler from a good initialisation to its
// release, which uploads what is left before it returns.
TEST(CApiClientReportsTest, ReleaseUploadsWhatTheSessionsLeft) {
  const auto log = test::CapturingLogger::Install(2);
  test::VelkEmulator& emulator = test::VelkEmulator::Shared();
  ASSERT_TRUE(emulator.Ready()) << emulator.Problem();
  emulator.Control("DELETE", "/velk/metrics");
  // mkdtemp replaces the X characters in place. The resulting unique path is used three times: as
  // the cache directory, as the mark in the record, and as the text searched for later.
  char pattern[] = "/tmp/velk-client-reports-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("VELK_REPORT_CACHE_DIR", pattern, 1);
  unsetenv("VELK_REPORT_OFFLINE");
  GlobalReportScheduler& scheduler = GlobalReportScheduler::GetInstance();
  // The scheduler is shared by the whole process. It is stopped first, so that the IsRunning
  // checks below tell what this client's initialisation did.
  scheduler.Stop();
  ReportSchedulerOptions options;
  options.base_url = emulator.Address("velkMetricsHttp");
  options.interval_ms = 600000;  // no cycle of its own during the test
  scheduler.Configure(options);

  VelkClientHandle client = velk_client_get_instance();
  // A failed initialisation must leave the scheduler stopped, and must not keep the same client
  // from being initialised properly afterwards.
  VelkConfig refused{"1300_token", "not base64 access info", VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
  EXPECT_NE(velk_client_init(client, &refused), VELK_SUCCESS);
  EXPECT_FALSE(scheduler.IsRunning());
  const std::string info = RefusingAccessInfo();
  VelkConfig config{"1300_token", info.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
  ASSERT_EQ(velk_client_init(client, &config), VELK_SUCCESS);
  EXPECT_TRUE(scheduler.IsRunning());
  Json::Value record;
  record["event_code"] = "client_release_check";
  // The directory name is unique to this run, so a record found with it cannot be one from an
  // earlier run.
  record["s1"] = pattern;
  ASSERT_TRUE(scheduler.AddRecord(GlobalReportScheduler::kMetricEvent, record));
  velk_client_release(client);
  EXPECT_FALSE(scheduler.IsRunning());
  // Already uploaded: release waited for it.
  bool uploaded = false;
  const Json::Value documents = emulator.Control("GET", "/velk/metrics")["documents"];
  for (const Json::Value& document : documents)
    for (const Json::Value& r : document["document"]["bulk"]) uploaded = uploaded || r["s1"] == pattern;
  if (!uploaded) {
    // A loaded machine's metrics host may answer after the upload's one attempt
    // gave up: then the failure is logged and the record waits in the cache.
    const std::vector<test::LoggedLine> failed = log->Matching(std::string("HTTP request failed for metric ") + GlobalReportScheduler::kMetricEvent);
    EXPECT_FALSE(failed.empty()) << "release returned with the record neither uploaded nor a failed upload logged";
    // The cached record contains the directory's own path as text, so the path is both the pattern
    // and the place to search. With -q, grep exits with 0 as soon as it finds a match, which is
    // the value the next check expects.
    const std::string grep = std::string("grep -rqs -- '") + pattern + "' '" + pattern + "'";
    EXPECT_EQ(std::system(grep.c_str()), 0) << "the record whose upload failed"
                                            << (failed.empty() ? "" : " (" + failed.back().message + ")")
                                            << " is not in the report cache " << pattern;
  }
  // The checks since the release are EXPECT, not ASSERT, so the directory is removed even when
  // they fail.
  std::system((std::string("rm -rf '") + pattern + "'").c_str());
  LogUtils::SetLogger(nullptr);
}

// Builds a SessionImpl directly, without a handle or a call that starts it. Queries must then give
// empty results, requests must be turned down, and a null server session must be logged instead of
// used.
TEST_F(CApiLifecycleTest, OperationsBeforeInitGiveDefaults) {
  auto session = std::make_shared<SessionImpl>("early");
  EXPECT_EQ(session->GetRequestId(), "");
  EXPECT_FALSE(session->EnableLocalCamera(VideoConfig{640, 480, 30, 1000000, ""}));
  EXPECT_TRUE(log_->AnyContains("EnableLocalCamera() config: VideoConfig{width=640, height=480, "
                                "max_fps=30, max_bitrate_bps=1000000, device_id=''}"));
  EXPECT_TRUE(session->GetAvailableCameraDevices().empty());
  EXPECT_EQ(session->CreateCustomDataChannel(23332, nullptr, nullptr), nullptr);
  session->Start(nullptr);
  EXPECT_TRUE(log_->AnyContains("Start() serverSession is null"));
}

// The probe configuration given to the session reaches its core: a core given
// a live manager with the probe on unregisters from it when it stops.
TEST_F(CApiLifecycleTest, ProbeConfigReachesTheCore) {
  // The second pass is the counterpart: with the probe off, the same steps must not produce the
  // line.
  for (const bool enable : {true, false}) {
    SCOPED_TRACE(enable ? "enabled" : "disabled");
    probe::ProbeConfig config;
    config.enable_probe_log = true;
    auto manager = std::make_shared<probe::GlobalProbeManager>(config);
    VelkSessionHandle handle = velk_client_create_session(client_, nullptr);
    ASSERT_NE(handle, nullptr);
    // SetProbeConfig is called on the implementation class, so the object behind the handle is
    // needed here.
    auto session = std::dynamic_pointer_cast<SessionImpl>(LockSession(handle));
    ASSERT_TRUE(session);
    // Put together while the session is still at hand for its id. The trailing space keeps the id
    // from matching a longer one that starts the same way.
    const std::string line = "[Passive] session unregistered: id=" + session->SessionId() + " ";
    session->SetProbeConfig(enable, "probe.example", manager);
    // Gives up the test's reference first, so that it does not keep the session alive through the
    // destroy call.
    session.reset();
    velk_client_destroy_session(client_, handle);
    // Looked up without waiting: the core must have unregistered by the time the destroy call
    // returns.
    EXPECT_EQ(log_->AnyContains(line), enable);
    manager->Shutdown();
  }
}

// Holds the worker past its limit in the closed event.
struct SlowOnClose {
  test::CapturingLogger* log = nullptr;
  // Number of "posted from" lines when the closed event began, and so the index of the first line
  // logged after that.
  std::atomic<size_t> warningsBefore{0};
  std::atomic<bool> closed{false};
};

void SleepOnClose(void* user_data, VelkSessionEvent event, const char*) {
  auto* self = static_cast<SlowOnClose*>(user_data);
  // Only the first closed event counts; a later one would overwrite warningsBefore while the test
  // may be using it.
  if (event != VELK_EVENT_STATE_CLOSED || self->closed) return;
  // Earlier tasks were reported before this one began; the next report is this task's.
  self->warningsBefore = self->log->Matching("posted from").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  self->closed = true;
}

// An observer that holds the worker past its limit is named in the log, with
// where the task that called it was posted from.
TEST_F(CApiLifecycleTest, AWorkerTaskOverItsLimitIsLoggedWithWhereItWasPosted) {
  VelkSessionHandle session = velk_client_create_session(client_, nullptr);
  ASSERT_NE(session, nullptr);
  SlowOnClose slow;
  slow.log = log_.get();
  VelkSessionObserver observer{&slow, &SleepOnClose, nullptr};
  velk_session_set_observer(session, &observer);
  const char* ids[] = {"x"};
  velk_session_access(session, ids, 1, false);
  ASSERT_TRUE(WaitFor([&] { return slow.closed.load(); }, 30000)) << "the refused access never closed";
  // A separate wait, because closed is set inside the task while its duration is known only once
  // the task has ended.
  ASSERT_TRUE(WaitFor([&] { return log_->Matching("posted from").size() > slow.warningsBefore; }, 30000))
      << "no slow-task warning for a close event that took 150 ms";
  // If two such lines were there before the event, indexes 0 and 1 are older tasks and index 2 is
  // this one.
  const test::LoggedLine line = log_->Matching("posted from")[slow.warningsBefore];
  EXPECT_EQ(line.level, 3) << line.message;
  const std::string prefix = "task on thread 'VelkWorker_";
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(line.message.rfind(prefix, 0), 0u) << line.message;
  const size_t took = line.message.find("' took ");
  ASSERT_NE(took, std::string::npos) << line.message;
  // The 7 is the length of "' took ", which puts the pointer on the first digit. atoi stops at the
  // first character that is not a digit, so "152 ms" reads as 152.
  EXPECT_GE(std::atoi(line.message.c_str() + took + 7), 150) << line.message;
  // The place of posting is recognised by a source file name followed by a colon.
  EXPECT_NE(line.message.find(".cpp:"), std::string::npos) << line.message;
  velk_client_destroy_session(client_, session);
}

TEST_F(CApiLifecycleTest, CoreOperationsOfAnUnconnectedSessionAreHarmless) {
  VelkSessionHandle handle = velk_client_create_session(client_, nullptr);
  ASSERT_NE(handle, nullptr);
  auto session = std::dynamic_pointer_cast<SessionImpl>(LockSession(handle));
  ASSERT_TRUE(session);
  // The null in the middle is deliberate: a list with a gap must not bring the session down.
  const char* ids[] = {"a", nullptr, "b"};
  velk_session_switch_streaming_instances(handle, ids, 3);
  session->SetProbeConfig(true, "probe.example");
  EXPECT_TRUE(velk_session_enable_local_camera(handle, false));
  VelkCameraDeviceInfo info;
  // The number of cameras depends on the machine, so the expected log line is built from it
  // instead of a fixed number.
  const int cameras = velk_session_get_camera_device_count(handle);
  EXPECT_FALSE(velk_session_get_camera_device(handle, 99, &info));
  EXPECT_TRUE(log_->AnyContains("invalid device index: 99 total:" + std::to_string(cameras)));
  // Lets work queued by the calls above run while the session still exists.
  session->DrainWorkerThread();
  session.reset();
  velk_client_destroy_session(client_, handle);
}

// The user pointer must be a std::atomic<bool>. The flag is only ever set, so a connection that is
// lost again still counts as having been made.
void NoteConnected(void* user, VelkSessionEvent event, const char*) {
  if (event == VELK_EVENT_STATE_CONNECTED) static_cast<std::atomic<bool>*>(user)->store(true);
}

// The text and app commands as a caller gives them, through the session's
// worker thread to the "ack" channel of the emulator's media session: dropped
// while the session is not connected, sent in order with one sequence number
// each once it is.
TEST(CApiCommandsTest, TextAndAppCommandsReachTheAckChannelOnceConnected) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  ASSERT_TRUE(test::VelkEmulator::Shared().Ready()) << test::VelkEmulator::Shared().Problem();
  const std::string instance = "cmd-1";
  VelkClientHandle client = velk_client_get_instance();
  const std::string info = AccessInfo(test::VelkEmulator::Shared().Address("velkHttp"), instance);
  const std::string token = "1300_token-" + instance;
  VelkConfig config{token.c_str(), info.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
  ASSERT_EQ(velk_client_init(client, &config), VELK_SUCCESS);
  VelkSessionHandle handle = velk_client_create_session(client, nullptr);
  ASSERT_NE(handle, nullptr);
  auto session = std::dynamic_pointer_cast<SessionImpl>(LockSession(handle));
  // Ended however the test ends: a session left running would connect during the next repeat.
  const std::unique_ptr<void, std::function<void(void*)>> ending(handle, [&](void*) {
    // Runs when the scope is left, also through a failed ASSERT. A unique_ptr calls its deleter
    // only for a non-null pointer, which the check on handle above ensures. The order matters: the
    // borrowed reference goes first, then the session, then the client it belongs to.
    session.reset();
    velk_client_destroy_session(client, handle);
    velk_client_release(client);
  });
  ASSERT_TRUE(session);
  // Each row pairs a command with the message it should become. The order of the rows counts,
  // because the message at index i is compared with row i.
  const struct {
    const char* name;
    std::function<void()> give;
    std::string expected;
  } commands[] = {
      {"restart app", [&] { session->RestartCloudApp(); }, MessageBuilder::BuildRestartCloudAppMessage()},
      {"paste text", [&] { velk_session_paste_text(handle, "pasted words"); },
       MessageBuilder::BuildPasteTextMessage("pasted words")},
      {"switch input method", [&] { velk_session_switch_ime(handle, "cloud"); },
       MessageBuilder::BuildSwitchImeMessage("cloud")},
      {"camera", [&] { velk_session_switch_camera(handle, "open_back"); },
       MessageBuilder::BuildSwitchCameraMessage("open_back")},
      {"microphone", [&] { velk_session_switch_mic(handle, "close"); }, MessageBuilder::BuildSwitchMicMessage("close")},
      {"input text", [&] { velk_session_input_text(handle, "typed words", "append"); },
       MessageBuilder::BuildInputTextMessage("typed words", "append")},
  };
  // Not connected yet: each is dropped.
  for (const auto& c : commands) c.give();
  // The commands run on the worker thread, so they must be worked off before access is requested.
  // One still queued could otherwise be handled after the connection and be sent.
  session->DrainWorkerThread();
  std::atomic<bool> connected{false};
  VelkSessionObserver observer{&connected, &NoteConnected, nullptr};
  velk_session_set_observer(handle, &observer);
  const char* ids[] = {instance.c_str()};
  // The journal position before the access, so that a media session of the same instance from an
  // earlier repeat is not picked up.
  const int64_t accessedAfter = test::VelkEmulator::Shared().JournalSeq();
  velk_session_access(handle, ids, 1, false);
  // A loaded machine may answer the access only after the client sent it again.
  ASSERT_TRUE(WaitFor([&] { return connected.load(); }, 60000)) << "not connected within 60 s";
  for (const auto& c : commands) c.give();

  // What the media session got on "ack", in order. Typed and pasted text is
  // journalled by its type, size and sequence number only.
  struct Sent {
    std::string type;
    int64_t seq;
    size_t size;
    // Null when the journal kept no text for the message; the comparison of contents is then left
    // out.
    Json::Value data;
  };
  std::vector<Sent> sent;
  const std::string mediaSession = test::MediaSessionOf(instance, accessedAfter);
  ASSERT_FALSE(mediaSession.empty()) << "no media session of " << instance << " opened its \"ack\" channel in 30 s";
  const bool arrived = WaitFor(
      [&] {
        // Each poll reads the journal anew, so the list is emptied first or messages would be
        // counted again.
        sent.clear();
        for (const auto& entry : test::VelkEmulator::Shared().Control("GET", "/journal?kind=velk")) {
          // Messages of other sessions and other channels share the journal and are passed over.
          if (entry["what"] != "message" || entry["label"] != "ack" || entry["session"] != mediaSession)
            continue;
          Json::Value envelope;
          // With the text at hand, type and number come from the message itself; without it, from
          // the journal entry's own fields.
          if (entry.isMember("text") && JsonReader::Parse(entry["text"].asString(), &envelope))
            sent.push_back({envelope["data"]["type"].asString(), envelope["seq"].asInt64(),
                            entry["size"].asUInt64(), envelope["data"]});
          else
            sent.push_back({entry["type"].asString(), entry["seq"].asInt64(), entry["size"].asUInt64(), {}});
        }
        // More messages than commands also end the wait. The exact count is checked afterwards, so
        // early commands that were sent after all are still caught.
        return sent.size() >= std::size(commands);
      },
      10000);
  EXPECT_TRUE(arrived) << sent.size() << " of " << std::size(commands) << " commands reached media session "
                       << mediaSession << " within 10 s";
  ASSERT_EQ(sent.size(), std::size(commands)) << "a command given before the connection was sent";
  // Dropped before they were numbered: the first command sent has the first number.
  EXPECT_EQ(sent[0].seq, AckMessageSender::kFirstSeq) << "a command given before the connection took a number";
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(commands[i].name);
    Json::Value expected;
    ASSERT_TRUE(JsonReader::Parse(commands[i].expected, &expected));
    Json::Value envelope;
    // Rebuilds the whole message, because the journalled size covers the envelope too. The number
    // must be the right one even for the length: going from 9 to 10 adds a character.
    envelope["data"] = expected;
    envelope["seq"] = Json::Int64(sent[0].seq + static_cast<int64_t>(i));
    // One sequence number each, in the order given.
    EXPECT_EQ(sent[i].seq, sent[0].seq + static_cast<int64_t>(i));
    EXPECT_EQ(sent[i].type, expected["type"].asString());
    // For typed and pasted text the size is the only trace of the contents, so this is what shows
    // a shortened or padded text.
    EXPECT_EQ(sent[i].size, StringUtil::ToJsonString(envelope).size());
    if (!sent[i].data.isNull()) {
      EXPECT_EQ(sent[i].data, expected);
    }
  }
}

}  // namespace
}  // namespace velksdk
