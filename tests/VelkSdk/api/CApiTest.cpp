/*
 * Exercises the C interface locally, without a session to a phone. The refusal tests pass null,
 * made-up or empty arguments and check both the returned value and the line that the fixture's
 * capturing logger caught. The frame tests push hand-made pictures through the adapter; its
 * callback stores handles and converted copies in a FrameCapture, which the test body then checks
 * and releases. The log level test starts its own binary again, because the environment variable
 * it depends on is read once per process.
 */
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/frame_adapter.h"
#include "capturing_logger.h"
#include "core/session/session_event.h"
#include "utils/base64_utils.h"
#include "velk/velk_sdk.h"

// Defined in a C source file, so it needs C linkage here for the names to match when linking.
extern "C" int velk_c11_header_check(void);

namespace velksdk {
namespace {

class CApiTest : public ::testing::Test {
 protected:
  void SetUp() override { log_ = test::CapturingLogger::Install(0); }
  // The tag must match exactly, the message only in part. Lines captured earlier in the same test
  // count too, so a check proves something only if its tag and text have not been logged before.
  bool Logged(const std::string& tag, const std::string& message) const {
    for (const auto& line : log_->Lines())
      if (line.tag == tag && line.message.find(message) != std::string::npos) return true;
    return false;
  }
  std::shared_ptr<test::CapturingLogger> log_;
};

TEST_F(CApiTest, RefusalTable) {
  // The access information is empty, so even the genuine client handle is refused with this
  // config.
  VelkConfig config{"1_t", "", VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
  VelkClientHandle client = velk_client_get_instance();
  ASSERT_NE(client, nullptr);
  // Neither null nor handed out by the library. It gets past the null check and must be caught by
  // the handle check, which logs a different message.
  auto foreign = reinterpret_cast<VelkClientHandle>(static_cast<uintptr_t>(0xdead));
  EXPECT_EQ(velk_client_init(nullptr, &config), VELK_INVALID_PARAMETER);
  EXPECT_TRUE(Logged("velk_client_init", "client is null"));
  EXPECT_EQ(velk_client_init(client, nullptr), VELK_INVALID_PARAMETER);
  EXPECT_TRUE(Logged("velk_client_init", "config is null"));
  EXPECT_EQ(velk_client_init(foreign, &config), VELK_INVALID_PARAMETER);
  EXPECT_TRUE(Logged("velk_client_init", "invalid client handle"));
  // Empty access information is refused by the client.
  EXPECT_EQ(velk_client_init(client, &config), VELK_INVALID_PARAMETER);
  EXPECT_EQ(velk_client_create_session(foreign, nullptr), nullptr);
  EXPECT_TRUE(Logged("velk_client_create_session", "invalid client handle"));
  velk_client_destroy_session(client, nullptr);
  EXPECT_TRUE(Logged("velk_client_destroy_session", "session is null"));
  // With a valid client the answer is "not supported", with a null one "invalid parameter": the
  // handle is judged before the feature.
  EXPECT_EQ(velk_client_start_probe(client, nullptr, nullptr), VELK_NOT_SUPPORTED);
  EXPECT_EQ(velk_client_start_probe(nullptr, nullptr, nullptr), VELK_INVALID_PARAMETER);

  // A made-up session handle. The calls below show that arguments are checked first: with size 0
  // the log complains about the buffer, and only with a proper size about the session.
  auto stale = reinterpret_cast<VelkSessionHandle>(static_cast<uintptr_t>(987654));
  char buffer[64];
  EXPECT_FALSE(velk_session_get_request_id(stale, buffer, 0));
  EXPECT_TRUE(Logged("velk_session_get_request_id", "buffer_size <= 0: 0"));
  EXPECT_FALSE(velk_session_get_request_id(stale, buffer, sizeof(buffer)));
  EXPECT_TRUE(Logged("velk_session_get_request_id", "session is null or no longer valid"));
  velk_session_switch_streaming_instances(stale, nullptr, -1);
  EXPECT_TRUE(Logged("velk_session_switch_streaming_instances", "streamingLength < 0: -1"));
  velk_session_paste_text(stale, nullptr);
  EXPECT_TRUE(Logged("velk_session_paste_text", "msg is null"));
  EXPECT_EQ(velk_session_create_data_channel_with_label(stale, "", nullptr), nullptr);
  EXPECT_TRUE(Logged("velk_session_create_data_channel_with_label", "label is null or empty"));
  const uint8_t byte = 1;
  // The same order holds for channels: size 0 is an invalid parameter, while size 1 gets as far as
  // the handle and reports a closed channel.
  auto channel = reinterpret_cast<VelkDataChannelHandle>(static_cast<uintptr_t>(55));
  EXPECT_EQ(velk_data_channel_send(channel, &byte, 0), VELK_INVALID_PARAMETER);
  EXPECT_TRUE(Logged("velk_data_channel_send", "invalid params size:0"));
  EXPECT_EQ(velk_data_channel_send(channel, &byte, 1), VELK_DATA_CHANNEL_CLOSED);
  velk_data_channel_close(channel);
  EXPECT_TRUE(Logged("velk_data_channel_close", "channel already closed or invalid"));
  // Null because every init above was refused. The operator tests get a handle here after a
  // successful init.
  EXPECT_EQ(velk_client_get_android_instance(client), nullptr);
  // Returns nothing, so the log line is the only sign of the refusal.
  velk_instance_request_stream(nullptr, nullptr, true, "low");
  EXPECT_TRUE(Logged("velk_instance_request_stream", "op is null"));
}

// The public numbers have a gap, 19, and are not the internal ones: the server message is 20 in
// the C interface but 30 in Session. Values outside the table, negative ones included, must give a
// printable name and not null.
TEST_F(CApiTest, EventNames) {
  struct Case {
    int event;
    const char* name;
  } cases[] = {{0, "STATE_INITED"},          {1, "STATE_CONNECTED"},
               {17, "STREAMING_SWITCH_COMPLETED"}, {18, "SERVER_STREAMING_STARTED"},
               {19, "UNKNOWN_EVENT"},         {20, "SERVER_MESSAGE"},
               {21, "UNKNOWN_EVENT"},         {-1, "UNKNOWN_EVENT"}};
  for (const auto& c : cases) EXPECT_STREQ(velk_session_event_to_string(c.event), c.name) << c.event;
  EXPECT_STREQ(Session::EventToString(30), "SERVER_MESSAGE");
  EXPECT_STREQ(Session::EventToString(31), "UNKNOWN_EVENT");
}

TEST_F(CApiTest, LogLevelRefusesUncheckedLevels) {
  // Tells the two runs of this test apart. The parent normally has no such variable and goes on;
  // the child has it set and takes the short branch, where the same levels are accepted.
  const char* environment = std::getenv("VELK_LOG_LEVEL");
  if (environment) {
    // The child run of the case below.
    EXPECT_TRUE(velk_set_log_level(7));
    EXPECT_TRUE(velk_set_log_level(2));
    return;
  }
  EXPECT_FALSE(velk_set_log_level(7));
  EXPECT_TRUE(Logged("velk_set_log_level", "invalid level: 7"));
  EXPECT_EQ(velk_get_log_level(), 0);
  // A false result does not always mean that nothing changed: 3 takes effect although the call
  // returns false, whereas 7 left the level at 0.
  EXPECT_FALSE(velk_set_log_level(3));
  EXPECT_EQ(velk_get_log_level(), 3);
  // Puts the level back, as it is shared by the whole process and would carry over into later
  // tests.
  velk_set_log_level(0);
  // The environment is read once per process: ask a fresh one.
  const pid_t child = fork();
  if (child == 0) {
    // Set in the child only, so the parent's environment stays as it was. The filter limits the
    // new process to this one test.
    setenv("VELK_LOG_LEVEL", "1", 1);
    execl("/proc/self/exe", "velk_c_api_test", "--gtest_filter=CApiTest.LogLevelRefusesUncheckedLevels",
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the copy at once, without running the parent's exit
    // handlers or the remaining tests, and 127 makes the check below fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only after a normal exit, so a child killed by a signal is
  // ruled out first. Googletest returns 0 when its tests passed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CApiTest, ProbeResultsCopyAndRelease) {
  // The braces set every pointer to null and every value to zero, so the clone can be checked for
  // keeping an absent text null.
  VelkProbeNodeInfo nodes[2] = {};
  // The fields are plain char pointers, hence the casts. The literals are never released: only the
  // clone is passed to velk_probe_result_release.
  nodes[0].first_text = const_cast<char*>("a");
  nodes[1].second_text = const_cast<char*>("b");
  nodes[1].values[39] = 7;
  VelkProbeResult result{nodes, 2, 5, true};
  VelkProbeResult* copy = velk_probe_result_clone(&result);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->nodes[0].first_text, "a");
  EXPECT_EQ(copy->nodes[0].second_text, nullptr);
  EXPECT_EQ(copy->nodes[1].values[39], 7);
  EXPECT_EQ(copy->reserved, 5);
  velk_probe_result_release(copy);
  // A count of 0 goes with a non-null nodes pointer here. The clone must go by the count and carry
  // a null array.
  VelkProbeResult none{nodes, 0, 0, false};
  copy = velk_probe_result_clone(&none);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->nodes, nullptr);
  // Release is called with a negative count on purpose, to show that it copes with one when there
  // are no nodes.
  copy->node_count = -1;
  velk_probe_result_release(copy);
  EXPECT_EQ(velk_probe_result_clone(nullptr), nullptr);
}

// The C function adds the log level to the result of an init with empty access information, which
// is refused, so the sum is not zero. That the header compiles as C11 is settled when the test is
// built.
TEST_F(CApiTest, PublicHeaderBuildsAsC11) { EXPECT_NE(velk_c11_header_check(), 0); }

// One red picture through the frame adapter, as a decoder would hand it over.
struct FrameCapture {
  VelkVideoFrameHandle kept = nullptr;
  const VelkVideoFrameBuffer* view = nullptr;
  VelkBGRABuffer* argb = nullptr;
  VelkBGRABuffer* bgra = nullptr;
  VelkBGRABuffer* scaled = nullptr;
};

// Does all its work on the handle while the callback runs. A size of 0 keeps that side of the
// source: 0 by 0 stays 64 by 64, and 33 by 0 becomes 33 by 64.
void OnFrame(void* user_data, VelkVideoFrameHandle frame) {
  auto* capture = static_cast<FrameCapture*>(user_data);
  velk_video_frame_add_ref(frame);
  capture->kept = frame;
  capture->view = velk_video_frame_get_buffer(frame);
  // Asking twice must give the same pointer, because the test goes on using the stored view after
  // the callback.
  EXPECT_EQ(velk_video_frame_get_buffer(frame), capture->view);
  capture->argb = velk_video_frame_convert_to_argb(frame, 0, 0);
  capture->bgra = velk_video_frame_convert_to_bgra(frame, 0, 0);
  capture->scaled = velk_video_frame_convert_to_argb(frame, 33, 0);
}

TEST_F(CApiTest, FramesOutliveTheCallbackAndConvert) {
  auto red = std::make_shared<rtc::I420Buffer>(64, 64);
  // BT.601 limited range red.
  std::memset(red->dataY(), 81, 64 * 64);
  std::memset(red->dataU(), 90, 32 * 32);
  std::memset(red->dataV(), 240, 32 * 32);
  rtc::VideoFrame frame;
  frame.buffer = red;
  frame.timestampUs = 1234;
  frame.rotation = rtc::VideoRotation::k90;
  FrameCapture capture;
  VelkVideoFrameObserver observer{&capture, &OnFrame};
  {
    CppVideoFrameObserver2Wrapper adapter(observer);
    adapter.OnFrame(frame, "pad-1", 7);
    // The test gives up both of its own references as well, so the planes read below live only
    // through capture.kept.
    red.reset();
    frame.buffer.reset();
  }
  ASSERT_NE(capture.view, nullptr);
  // The adapter dropped its reference: the caller's keeps the planes alive.
  std::thread([&] {
    EXPECT_EQ(capture.view->type, 0);
    EXPECT_EQ(capture.view->planes.i420.width, 64);
    EXPECT_EQ(capture.view->planes.i420.data_y[64 * 64 - 1], 81);
    EXPECT_STREQ(capture.view->stream_id, "pad-1");
    EXPECT_EQ(capture.view->index, 7);
    EXPECT_EQ(capture.view->rotation, 90);
    EXPECT_FALSE(velk_video_frame_buffer_is_gpu(capture.view));
    EXPECT_EQ(velk_video_frame_buffer_get_gpu(capture.view), nullptr);
    // Gives back the last reference, so capture.view must not be read after this. The converted
    // pictures are buffers of their own and are still checked below.
    velk_video_frame_release(capture.kept);
  }).join();
  ASSERT_NE(capture.argb, nullptr);
  ASSERT_NE(capture.bgra, nullptr);
  EXPECT_EQ(capture.argb->stride, 64 * 4);
  const int expectArgb[4] = {0, 0, 255, 255};  // B, G, R, A in memory
  const int expectBgra[4] = {255, 255, 0, 0};  // A, R, G, B in memory
  for (int i = 0; i < 4; ++i) {
    // A tolerance of 2 leaves room for rounding in the integer colour conversion.
    EXPECT_NEAR(capture.argb->data[i], expectArgb[i], 2) << i;
    EXPECT_NEAR(capture.bgra->data[i], expectBgra[i], 2) << i;
  }
  ASSERT_NE(capture.scaled, nullptr);
  EXPECT_EQ(capture.scaled->width, 33);
  EXPECT_EQ(capture.scaled->height, 64);
  // The red byte of the last pixel: (2112 - 1) * 4 + 2 = 8446 in a buffer of 8448 bytes. It shows
  // that scaling filled the picture to its end.
  EXPECT_NEAR(capture.scaled->data[(64 * 33 - 1) * 4 + 2], 255, 2);
  velk_bgra_buffer_free(capture.argb);
  velk_bgra_buffer_free(capture.bgra);
  velk_bgra_buffer_free(capture.scaled);
  // Freeing null must be allowed, as a failed conversion leaves the caller with nothing else.
  velk_bgra_buffer_free(nullptr);
}

TEST_F(CApiTest, SwitchedOffFrameAdapterMakesNoHandle) {
  FrameCapture capture;
  VelkVideoFrameObserver observer{&capture, &OnFrame};
  CppVideoFrameObserver2Wrapper adapter(observer);
  // After this the adapter must not call the observer at all. OnFrame would otherwise have stored
  // a handle in kept.
  adapter.Deactivate();
  rtc::VideoFrame frame;
  frame.buffer = std::make_shared<rtc::I420Buffer>(2, 2);
  adapter.OnFrame(frame, "pad-1", 0);
  EXPECT_EQ(capture.kept, nullptr);
  // Without a callback the frame is dropped with a log line, instead of a call through a null
  // pointer.
  VelkVideoFrameObserver missing{nullptr, nullptr};
  CppVideoFrameObserver2Wrapper empty(missing);
  empty.OnFrame(frame, "pad-1", 0);
  EXPECT_TRUE(Logged("CppVideoFrameObserver2Wrapper::OnFrame", "c_observer.on_frame is null"));
}

}  // namespace
}  // namespace velksdk
