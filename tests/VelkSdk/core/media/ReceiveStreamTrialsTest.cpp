/*
 * Checks how long a receive stream waits for a frame, and whether picture loss requests are
 * disabled, as read from trial strings. A table drives the wait calculation directly; the second
 * test passes a lookup function to Read() and checks the combined result.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/media/receive_stream_trials.h"

namespace velksdk {
namespace {

struct WaitCase {
  const char* trial;  // the value of "WebRTC-MaxWaitForKeyFrame"
  // Used only for a wait the trial string does not give.
  int nackHistoryMs;
  int keyFrameMs;
  int frameMs;
};

// Each wait falls back separately. The key-frame wait is the history itself and the other is three
// times it, so 500 gives 500 and 1500. A history of 0 or 1000 gives the fixed 200 and 3000
// instead, while 999 still gives 999 and 2997.
TEST(ReceiveStreamTrialsTest, FrameWaitsComeFromTheTrialElseFromTheNackHistory) {
  const WaitCase cases[] = {
      {"max_keyframe_ms:30000,max_frame_ms:60000", 0, 30000, 60000},  // a lite session
      {"max_keyframe_ms:30000,max_frame_ms:60000", 1000, 30000, 60000},
      {"", 0, 200, 3000},
      {"", 1000, 200, 3000},  // 3 x 1000 is past 2999
      {"", 500, 500, 1500},
      {"", 999, 999, 2997},
      {"max_keyframe_ms:700", 500, 700, 1500},  // only the key-frame wait given
      {"max_frame_ms:900", 0, 200, 900},
      {"max_keyframe_ms:x,max_frame_ms:", 500, 500, 1500},  // not numbers: not given
      {"other_ms:5", 500, 500, 1500},
  };
  for (const WaitCase& c : cases) {
    EXPECT_EQ(DetermineMaxWaitForFrame(c.nackHistoryMs, true, c.trial), c.keyFrameMs)
        << "key frame, trial \"" << c.trial << "\", history " << c.nackHistoryMs;
    EXPECT_EQ(DetermineMaxWaitForFrame(c.nackHistoryMs, false, c.trial), c.frameMs)
        << "frame, trial \"" << c.trial << "\", history " << c.nackHistoryMs;
  }
}

TEST(ReceiveStreamTrialsTest, ReadsBothTrialsFromTheSessionsAnswers) {
  std::map<std::string, std::string> lite = {
      {"WebRTC-LiteStreams-DisablePLI", "Enabled"},
      {"WebRTC-MaxWaitForKeyFrame", "max_keyframe_ms:30000,max_frame_ms:60000"}};
  auto answer = [](const std::map<std::string, std::string>& trials) {
    // Captures the map by value, because the callers below pass temporaries that may be gone when
    // the lookup runs. An unknown key answers with an empty string.
    return [trials](const std::string& key) {
      auto found = trials.find(key);
      return found == trials.end() ? std::string() : found->second;
    };
  };
  const ReceiveStreamTrials fromLite = ReceiveStreamTrials::Read(answer(lite), 0);
  EXPECT_TRUE(fromLite.disable_pli);
  EXPECT_EQ(fromLite.max_wait_for_keyframe_ms, 30000);
  EXPECT_EQ(fromLite.max_wait_for_frame_ms, 60000);

  const ReceiveStreamTrials fromNone = ReceiveStreamTrials::Read(answer({}), 1000);
  EXPECT_FALSE(fromNone.disable_pli);
  EXPECT_EQ(fromNone.max_wait_for_keyframe_ms, 200);
  EXPECT_EQ(fromNone.max_wait_for_frame_ms, 3000);

  // The trial being present is not enough: the value "Disabled" leaves the flag false.
  EXPECT_FALSE(ReceiveStreamTrials::Read(answer({{"WebRTC-LiteStreams-DisablePLI", "Disabled"}}), 0).disable_pli);
}

}  // namespace
}  // namespace velksdk
