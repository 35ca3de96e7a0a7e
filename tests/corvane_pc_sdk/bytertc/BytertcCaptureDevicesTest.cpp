// The engine's cameras and microphones on the framework stand-in, which lists
// GStreamer's devices and a test camera and microphone when there are none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LogRing.h"
#include "bytertc/BytertcVideoEngine.h"
#include "corvane/Diagnostics.h"

using namespace corvane;
using bytertc_test::LogRing;

namespace {

using Numbers = std::pair<unsigned long long, unsigned long long>;

// The two numbers of every recorded event of that name about that object, oldest first.
std::vector<Numbers> recorded(const std::string& name, const void* object) {
  std::vector<char> buffer(256 * 1024);
  const size_t n = diagnostics::snapshot(buffer.data(), buffer.size());
  std::istringstream in(std::string(buffer.data(), n));
  // The sequence number comes first in each entry, so the sort below restores the order of
  // recording whatever order the snapshot lists its lines in.
  std::vector<std::pair<unsigned long long, Numbers>> found;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long sequence = 0, obj = 0, a = 0, b = 0;
    char text[64] = "";
    // The ms and tid fields are read but not stored, so a full match counts five values, not
    // seven. Lines of another shape give fewer and are passed over. The width 63 leaves room for
    // the terminator in text, and comparing the object keeps out events of other engines.
    if (std::sscanf(line.c_str(), "%llu ms=%*u tid=%*u %63s obj=%llx a=%llu b=%llu", &sequence, text, &obj, &a, &b) ==
            5 &&
        name == text && obj == reinterpret_cast<uintptr_t>(object))
      found.push_back({sequence, {a, b}});
  }
  std::sort(found.begin(), found.end());
  std::vector<Numbers> numbers;
  for (auto& entry : found) numbers.push_back(entry.second);
  return numbers;
}

// Each test gets its own engine. The 3 passed here comes back as one of the two numbers in the
// start and stop events that the tests expect.
struct CaptureDevicesTest : ::testing::Test {
  std::shared_ptr<BytertcVideoEngine> engine = std::make_shared<BytertcVideoEngine>("app", 3);
  void TearDown() override { BytertcVideoEngine::destroy(engine); }
  // Posted operations have run once a blocking one returns.
  void settle() { engine->isEmpty(); }
};

TEST_F(CaptureDevicesTest, CamerasAreListedAndEachRecordReadOnce) {
  const int count = engine->getCameraCount();
  ASSERT_GE(count, 1);
  std::string name = "untouched", id = "untouched";
  // Valid indexes run from 0 to count - 1, so this tries the first one past the end, and the next
  // line the one before the start. A refused read must leave both strings as they were.
  EXPECT_FALSE(engine->getCameraInfo(count, name, id));
  EXPECT_FALSE(engine->getCameraInfo(-1, name, id));
  EXPECT_EQ(name, "untouched");
  ASSERT_TRUE(engine->getCameraInfo(0, name, id));
  EXPECT_FALSE(name.empty());
  EXPECT_FALSE(id.empty());
  ASSERT_GE(engine->getMicrophoneCount(), 1);
  EXPECT_TRUE(engine->getMicrophoneInfo(0, name, id));
  EXPECT_FALSE(engine->getMicrophoneInfo(engine->getMicrophoneCount(), name, id));
}

TEST_F(CaptureDevicesTest, ASecondStartIsSkippedAndAStopEndsTheCapture) {
  LogRing log;
  engine->startVideoCapture(0);
  engine->startVideoCapture(0);
  // The starts are only posted, so the events may not exist until this returns.
  settle();
  EXPECT_EQ(recorded("byte_camera_start_exec", engine.get()), (std::vector<Numbers>{{0, 3}}));
  EXPECT_EQ(recorded("byte_camera_start_begin", engine.get()), (std::vector<Numbers>{{0, 3}}));
  EXPECT_EQ(recorded("byte_camera_start_return", engine.get()), (std::vector<Numbers>{{0, 3}}));
  // The second start leaves this single event and adds nothing to the three lists above, which
  // shows it was turned away before it reached the device.
  EXPECT_EQ(recorded("byte_camera_start_skip", engine.get()), (std::vector<Numbers>{{0, 1}}));
  std::string name, id;
  ASSERT_TRUE(engine->getCameraInfo(0, name, id));
  EXPECT_EQ(log.containing("device_id " + id + " device_name " + name).size(), 2u);  // start and info

  engine->stopVideoCapture();
  engine->stopVideoCapture();
  settle();
  EXPECT_EQ(recorded("byte_camera_stop_begin", engine.get()), (std::vector<Numbers>{{3, 0}}));
  EXPECT_EQ(recorded("byte_camera_stop_return", engine.get()), (std::vector<Numbers>{{3, 0}}));
  // The first stop ended the capture, so the second finds nothing running and is recorded as
  // skipped.
  EXPECT_EQ(recorded("byte_camera_stop_skip", engine.get()), (std::vector<Numbers>{{0, 1}}));
}

TEST_F(CaptureDevicesTest, AnIndexPastTheListIsRefusedAndALaterValidOneStarts) {
  const int count = engine->getCameraCount();
  engine->startVideoCapture(count);
  settle();
  const auto bad = static_cast<unsigned long long>(count);
  // The index asked for is the camera count itself, so both numbers are equal: with one camera the
  // event holds {1, 1}.
  EXPECT_EQ(recorded("byte_camera_bad_index", engine.get()), (std::vector<Numbers>{{bad, bad}}));
  EXPECT_TRUE(recorded("byte_camera_start_begin", engine.get()).empty());
  engine->startVideoCapture(0);
  settle();
  EXPECT_EQ(recorded("byte_camera_start_begin", engine.get()), (std::vector<Numbers>{{0, 3}}));
  // The refused start must not leave the capture marked as running, or the valid start after it
  // would have been skipped.
  EXPECT_TRUE(recorded("byte_camera_start_skip", engine.get()).empty());
}

TEST(CaptureDevicesWithoutEngine, CountsAreZeroAndTheMarkClearsWithoutAFrameworkCall) {
  auto engine = std::make_shared<BytertcVideoEngine>("", 4);  // refused by the framework
  ASSERT_FALSE(engine->hasFrameworkEngine());
  EXPECT_EQ(engine->getCameraCount(), 0);
  EXPECT_EQ(engine->getMicrophoneCount(), 0);
  std::string name, id;
  EXPECT_FALSE(engine->getCameraInfo(0, name, id));
  EXPECT_FALSE(engine->getMicrophoneInfo(0, name, id));
  engine->startVideoCapture(0);
  engine->stopVideoCapture();
  engine->startVideoCapture(0);  // the stop cleared the mark: not skipped
  // The blocking call lets the three posted operations finish before the events are read.
  engine->isEmpty();
  // Two events, one for each start. Had the mark survived the stop, the second start would show up
  // as a skip and only one event would be here.
  EXPECT_EQ(recorded("byte_camera_no_engine", engine.get()), (std::vector<Numbers>{{0, 4}, {0, 4}}));
  EXPECT_TRUE(recorded("byte_camera_start_skip", engine.get()).empty());
  EXPECT_TRUE(recorded("byte_camera_stop_skip", engine.get()).empty());
  // With the skip check above, this pins down the stop: it found the mark set, so it was not
  // skipped, but without a framework engine it never began a device stop.
  EXPECT_TRUE(recorded("byte_camera_stop_begin", engine.get()).empty());
}

TEST_F(CaptureDevicesTest, AMicrophoneIsFoundByIdOrNameAndAnUnknownOneIsReported) {
  std::string name, id;
  ASSERT_TRUE(engine->getMicrophoneInfo(0, name, id));
  // Created after the lookup above, so the one device line expected at the end is left to the
  // start by index.
  LogRing log;
  engine->startAudioCaptureByDeviceId(id);
  engine->startAudioCaptureByDeviceId(name);
  engine->startAudioCaptureByDeviceId("");
  settle();
  // Checked before the unknown name is tried, so the warning counted below can only come from that
  // name.
  EXPECT_TRUE(log.containing("ByteRTC microphone").empty());
  engine->startAudioCaptureByDeviceId("no such microphone");
  settle();
  EXPECT_EQ(log.containing("warning ByteRTC microphone is unavailable").size(), 1u);
  engine->stopAudioCapture();
  engine->startAudioCapture(engine->getMicrophoneCount());  // past the list: nothing starts
  engine->startAudioCapture(0);
  settle();
  // Exactly one line: the index past the list starts nothing, and the earlier starts by id and by
  // name do not write this line.
  EXPECT_EQ(log.containing("device_id " + id + " device_name " + name).size(), 1u);
}

}  // namespace
