// A C client of the shared library against the emulator's access service and media peer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "VelkEmulator.h"
#include "velk/velk_sdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Encodes three bytes at a time into four characters. A two-byte rest such as "Ma" gives n =
// 0x4D6100, indices 19, 22 and 4, and so "TWE=".
std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() is unsigned: size() - 2 would wrap to a huge number for
  // inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// One group with one phone and no operator address, which is all that these session tests use. The
// result is the Base64 text that VelkConfig takes.
std::string AccessInfo(const std::string& instance) {
  Json::Value group;
  group["WebRTCAddress"] = velksdk::test::VelkEmulator::Shared().Address("velkHttp");
  group["Timestamp"] = 1700000000;
  group["SecretId"] = "sid";
  group["AppId"] = 1300000001;
  group["InstanceIds"].append(instance);
  Json::Value entry;
  entry["Id"] = instance;
  entry["IP"] = "127.0.0.1";
  entry["Sign"] = "sign";
  group["Instances"].append(entry);
  Json::Value root;
  root["AccessInfo"].append(group);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Base64(Json::writeString(writer, root));
}

// What the C callbacks saw; every wait is on a condition.
struct Observed {
  // Guards the fields below. The callbacks write them while the test thread is blocked in Wait, so
  // they run on other threads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> events;
  // The epoch value means "not connected yet". OnFrame compares against it to decide whether a
  // frame counts as one after the connection.
  Clock::time_point connectedAt{};
  int frames = 0;
  int framesAfterConnect = 0;
  int badFrames = 0;
  // Holds one reference of its own, taken in OnFrame. Whoever clears this field takes over the
  // duty to release it; otherwise TearDown does so.
  VelkVideoFrameHandle kept = nullptr;
  std::vector<int> connectedPorts;
  std::vector<std::pair<int, VelkErrorCode>> errors;
  Clock::time_point errorAt{};
  // Data of all messages, joined together, so an echo that arrives in pieces still compares equal
  // once it is complete.
  std::string received;

  template <class Predicate>
  bool Wait(Predicate predicate, int ms) {
    // The predicate runs with the mutex held and is tested before the first sleep, so something
    // that happened before the call is not missed. On time-out the result is the predicate's last
    // value. A predicate must not lock the mutex itself.
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), predicate);
  }
};

void OnEvent(void* user, VelkSessionEvent event, const char*) {
  auto* seen = static_cast<Observed*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->events.push_back(event);
  if (event == VELK_EVENT_STATE_CONNECTED) seen->connectedAt = Clock::now();
  // Notifies on every event, not only on the connected one; the waiting predicate sorts out what
  // matters to it.
  seen->changed.notify_all();
}

void OnFrame(void* user, VelkVideoFrameHandle frame) {
  auto* seen = static_cast<Observed*>(user);
  const VelkVideoFrameBuffer* view = velk_video_frame_get_buffer(frame);
  std::lock_guard<std::mutex> lock(seen->mutex);
  ++seen->frames;
  if (seen->connectedAt != Clock::time_point{}) ++seen->framesAfterConnect;
  // The null test comes first because the other conditions read through view. Bad frames are only
  // counted here, and the test body checks the count later.
  if (!view || view->type != 0 || view->planes.i420.width != 320 || !view->planes.i420.data_y)
    ++seen->badFrames;
  // Takes the tenth frame and no other. Because the count must be exactly 10, a later frame is not
  // taken when the test empties kept while frames go on arriving.
  if (!seen->kept && seen->frames == 10) {
    // Without this extra reference the handle could not be used after the callback has returned.
    velk_video_frame_add_ref(frame);
    seen->kept = frame;
  }
  seen->changed.notify_all();
}

void OnConnected(void* user, int port) {
  auto* seen = static_cast<Observed*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->connectedPorts.push_back(port);
  seen->changed.notify_all();
}

void OnError(void* user, int port, const VelkErrorCode* code, const char*) {
  auto* seen = static_cast<Observed*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  // The code is copied out of the pointer, so nothing here depends on how long the library keeps
  // it.
  seen->errors.emplace_back(port, *code);
  seen->errorAt = Clock::now();
  seen->changed.notify_all();
}

void OnMessage(void* user, int, const uint8_t* data, size_t size) {
  auto* seen = static_cast<Observed*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->received.append(reinterpret_cast<const char*>(data), size);
  seen->changed.notify_all();
}

class CApiSessionTest : public ::testing::Test {
 protected:
  // The last argument 0 leaves a value already set in the environment in place, so a machine can
  // choose its own address.
  static void SetUpTestSuite() { setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0); }

  void SetUp() override {
    ASSERT_TRUE(Emulator().Ready()) << Emulator().Problem();
    // The emulator is shared by the tests, so the answer code is put back to 0 here in case an
    // earlier test changed it.
    SetUdpTransCode(Json::Value(0));
    client_ = velk_client_get_instance();
    const std::string info = AccessInfo("pad-1");
    VelkConfig config{"1300000001_pad-1-token", info.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false,
                      false, nullptr};
    ASSERT_EQ(velk_client_init(client_, &config), VELK_SUCCESS);
    VelkSessionConfig sessionConfig{};
    sessionConfig.video_width = 540;
    sessionConfig.video_height = -1;
    sessionConfig.fps = 30;
    sessionConfig.max_bitrate = 1024;
    sessionConfig.min_bitrate = 60;
    sessionConfig.statsInterval = 5;
    sessionConfig.enable_audio = true;
    sessionConfig.concurrentStreamingInstances = 1;
    session_ = velk_client_create_session(client_, &sessionConfig);
    ASSERT_NE(session_, nullptr);
    // seen_ is the user pointer of each observer in this fixture. It must outlive the session,
    // which is why TearDown destroys the session explicitly.
    VelkSessionObserver observer{&seen_, &OnEvent, nullptr};
    velk_session_set_observer(session_, &observer);
    VelkVideoFrameObserver frames{&seen_, &OnFrame};
    velk_session_set_video_frame_observer(session_, &frames);
  }

  // Also runs when an assertion in SetUp failed, hence the null checks. The session goes first,
  // because OnFrame may set kept while it is running; only then is a remaining frame released.
  void TearDown() override {
    if (session_) velk_client_destroy_session(client_, session_);
    SetUdpTransCode(Json::Value(0));
    if (seen_.kept) velk_video_frame_release(seen_.kept);
  }

  static velksdk::test::VelkEmulator& Emulator() { return velksdk::test::VelkEmulator::Shared(); }
  // The setting stays in the shared emulator until the next call, so it reaches beyond the test
  // that makes it. A JSON null makes the answerer withhold the port answer.
  static void SetUdpTransCode(const Json::Value& code) {
    Json::Value body;
    body["udpTransCode"] = code;
    Emulator().Control("PUT", "/velk/answerer", body);
  }

  bool Connect() {
    const char* ids[] = {"pad-1"};
    // Taken before the access call, so the printed time covers the whole way to the connected
    // event.
    start_ = Clock::now();
    velk_session_access(session_, ids, 1, false);
    // Only ends a broken run: a loaded machine takes its time to connect.
    return seen_.Wait([&] {
      // Searches the whole list, since other events may come before or after the connected one.
      for (int e : seen_.events)
        if (e == VELK_EVENT_STATE_CONNECTED) return true;
      return false;
    }, 60000);
  }

  VelkClientHandle client_ = nullptr;
  VelkSessionHandle session_ = nullptr;
  Observed seen_;
  Clock::time_point start_;
};

TEST_F(CApiSessionTest, ConnectsAndDeliversFrames) {
  ASSERT_TRUE(Connect());
  const auto connectMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(seen_.connectedAt - start_).count();
  // How fast is a figure for a benchmark; a loaded machine connects when it can.
  std::printf("connected after %lld ms\n", static_cast<long long>(connectMs));
  // At 30 frames a second, 100 frames take about 3.4 s; a loaded phone sends fewer.
  EXPECT_TRUE(seen_.Wait([&] { return seen_.framesAfterConnect >= 100; }, 60000))
      << seen_.framesAfterConnect << " frames";
  // The reference moves from seen_ to this local under the lock. Clearing the field keeps TearDown
  // from releasing the same frame a second time.
  VelkVideoFrameHandle kept = nullptr;
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_EQ(seen_.badFrames, 0);
    kept = seen_.kept;
    seen_.kept = nullptr;
  }
  ASSERT_NE(kept, nullptr);
  // Held beyond its callback and read on another thread, long after decoding moved on.
  std::thread([kept] {
    const VelkVideoFrameBuffer* view = velk_video_frame_get_buffer(kept);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->planes.i420.height, 240);
    EXPECT_STREQ(view->stream_id, "pad-1");
    uint64_t sum = 0;
    // Walks stride times height, so any padding at the row ends is summed too. A sum above zero
    // shows that the luma plane is not blank.
    for (int i = 0; i < view->planes.i420.stride_y * view->planes.i420.height; ++i)
      sum += view->planes.i420.data_y[i];
    EXPECT_GT(sum, 0u);
    VelkBGRABuffer* argb = velk_video_frame_convert_to_argb(kept, 160, 120);
    ASSERT_NE(argb, nullptr);
    // 160 pixels of 4 bytes each make 640 bytes a row.
    EXPECT_EQ(argb->stride, 640);
    velk_bgra_buffer_free(argb);
    velk_video_frame_release(kept);
  }).join();
  char id[256];
  EXPECT_TRUE(velk_session_get_request_id(session_, id, sizeof(id)));
  EXPECT_EQ(std::strlen(id), 36u);
}

TEST_F(CApiSessionTest, PortChannelConnectsAndEchoes) {
  ASSERT_TRUE(Connect());
  VelkDataChannelObserver observer{&seen_, &OnConnected, &OnError, &OnMessage};
  VelkDataChannelHandle channel = velk_session_create_data_channel(session_, 23332, &observer, "android");
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(seen_.Wait([&] { return !seen_.connectedPorts.empty(); }, 10000));
  EXPECT_EQ(seen_.connectedPorts.front(), 23332);
  // The emulator is expected to send this text back unchanged, and the wait below ends only when
  // the received bytes equal it exactly.
  const std::string text = "{\"key\":\"initialized\"}";
  EXPECT_EQ(velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            VELK_SUCCESS);
  EXPECT_TRUE(seen_.Wait([&] { return seen_.received == text; }, 10000)) << seen_.received;
  // A second channel on the same port is refused.
  EXPECT_EQ(velk_session_create_data_channel(session_, 23332, &observer, "android"), nullptr);
  velk_data_channel_close(channel);
  // The closed handle is used on purpose: a send after close must come back with its own error
  // code.
  EXPECT_EQ(velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            VELK_DATA_CHANNEL_CLOSED);
}

TEST_F(CApiSessionTest, WithheldPortAnswerFailsAfterFiveSeconds) {
  ASSERT_TRUE(Connect());
  // Switched only after Connect, so the session itself comes up with the code 0 from SetUp and
  // just the port request goes unanswered.
  SetUdpTransCode(Json::Value());
  VelkDataChannelObserver observer{&seen_, &OnConnected, &OnError, &OnMessage};
  // Read before the channel is created, and errorAt is read inside the callback, so the difference
  // covers the library's whole wait without the wake-up time of this thread.
  const auto created = Clock::now();
  VelkDataChannelHandle channel = velk_session_create_data_channel(session_, 23333, &observer, nullptr);
  ASSERT_NE(channel, nullptr);
  // Waits well past the 5500 ms limit, so an error that comes late fails on its measured time and
  // not merely as a missing callback.
  ASSERT_TRUE(seen_.Wait([&] { return !seen_.errors.empty(); }, 15000));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(seen_.errorAt - created).count();
  EXPECT_EQ(seen_.errors.front().first, 23333);
  EXPECT_EQ(seen_.errors.front().second, VELK_DATA_CHANNEL_ERROR);
  EXPECT_GE(ms, 4500);
  EXPECT_LE(ms, 5500);
  std::printf("port answer time-out after %lld ms\n", static_cast<long long>(ms));
  // A channel that timed out must not have reported a connection as well.
  EXPECT_TRUE(seen_.connectedPorts.empty());
  velk_data_channel_close(channel);
}

}  // namespace
