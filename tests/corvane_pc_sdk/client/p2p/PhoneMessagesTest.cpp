/*
 * Checks the two pure parts of the peer-to-peer session: turning the phone's message texts into
 * observer calls, and mapping window touches to the picture. A screen message also fills a
 * RemoteScreen, whose width, height and rotation are what the mapping takes as input. Storing
 * works without an observer, while unreadable texts leave both the observer and the screen
 * untouched.
 */
#include "client/p2p/PhoneMessages.h"
#include "client/p2p/TouchMapping.h"
#include "support/RecordingObserver.h"

#include <gtest/gtest.h>

namespace corvane::p2p {
namespace {

// Builds the envelope by hand so that it carries line ends: an escaped one inside the data string
// and a real one after the document. The reader has to accept both.
std::string message(const std::string& key, const std::string& dataJson) {
  std::string escaped;
  for (char c : dataJson) {
    // Backslashes are escaped as well as quotes, so the text nested inside a call back survives
    // the extra level.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "{\"data\":\"" + escaped + "\\n\",\"key\":\"" + key + "\"}\n";
}

// Types are strict here: a width of "720" or an isOpen of 1 yields no call. An injection code may
// be a number or text, so "-17" is accepted and "7x" drops the report. The inputAdbResult text is
// passed on as it is, even when it is not JSON.
TEST(PhoneMessagesTest, EachKeyBecomesItsObserverCall) {
  struct Case {
    std::string key, data;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"refreshUiType", R"({"width":720,"height":1280,"isVertical":true,"refreshUiType":""})",
       {"onScreenChange 720 1280 0"}},
      {"refreshUiType", R"({"width":1280,"height":720,"isVertical":false})", {"onScreenChange 1280 720 270"}},
      {"refreshUiType", R"({"width":"720","height":1280,"isVertical":true})", {}},
      {"clipboard", R"({"content":"copied text"})", {"onClipboardMessage copied text"}},
      {"inputState", R"({"isOpen":true,"imeOptions":6})", {"onImeInputState 1 6"}},
      {"inputState", R"({"isOpen":1,"imeOptions":6})", {}},
      {"videoAndAudioControl", R"({"isFront":false,"isOpen":true})", {"onCameraChanged 0 1"}},
      {"audioControl", R"({"isOpen":false})", {"onMicrophoneChanged 0"}},
      {"callBack", R"({"type":"inputAdbResult","data":"{not json"})", {"onAdbCommandResult {not json"}},
      {"callBack", R"({"type":"startVideoInjection","data":"{\"isSuccess\":true,\"code\":0,\"content\":\"ok\"}"})",
       {"onInjectVideoStreamResult start 1 0 ok"}},
      {"callBack", R"({"type":"stopVideoInjection","data":"{\"isSuccess\":false,\"code\":\"-17\",\"content\":\"e\"}"})",
       {"onInjectVideoStreamResult stop 0 -17 e"}},
      {"callBack", R"({"type":"stopVideoInjection","data":"{\"isSuccess\":false,\"code\":\"7x\",\"content\":\"e\"}"})",
       {}},
      {"callBack", R"({"type":"injectionVideoStats","data":"{\"path\":\"/sdcard/a.mp4\"}"})",
       {"onInjectVideoStats /sdcard/a.mp4"}},
      {"callBack", R"({"type":"other","data":"{}"})", {}},
      {"locationControl", R"({"lat":1})", {}},
      {"vibratorControl", R"({})", {}},
      {"unknown", R"({})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.data);
    test::RecordingObserver observer;
    RemoteScreen screen;
    // The key is returned even when no observer call follows, so the caller can tell which message
    // came.
    EXPECT_EQ(applyPhoneMessage(message(c.key, c.data), &observer, screen), c.key);
    EXPECT_EQ(observer.calls(), c.calls);
  }
}

TEST(PhoneMessagesTest, UnreadableTextsChangeNothing) {
  test::RecordingObserver observer;
  RemoteScreen screen;
  // In the last text data is an object and not a string, which is refused although its content
  // would be readable.
  for (const char* text : {"", "garbage", "[]", R"({"key":"clipboard"})", R"({"key":"clipboard","data":"{"})",
                           R"({"key":"clipboard","data":{"content":"x"}})"}) {
    applyPhoneMessage(text, &observer, screen);
  }
  EXPECT_TRUE(observer.calls().empty());
  EXPECT_EQ(screen.width, 0);
}

TEST(PhoneMessagesTest, ScreenFactsAreStoredWithoutAnObserver) {
  RemoteScreen screen;
  applyPhoneMessage(message("refreshUiType", R"({"width":1280,"height":720,"isVertical":false})"), nullptr, screen);
  EXPECT_EQ(screen.width, 1280);
  EXPECT_EQ(screen.height, 720);
  EXPECT_EQ(screen.rotation, 270);
  // A message that only concerns an observer must be harmless when there is none; returning from
  // the call is the whole check.
  applyPhoneMessage(message("clipboard", R"({"content":"x"})"), nullptr, screen);
}

// In the 600 wide window the 540 wide picture has bars of 30, so x = 130 gives 100. For the turned
// landscape window, x = 540 - 200 = 340 and y = 100. In the 600x1600 window the picture is 1066
// high with bars of 267, so y = 300 gives 33.
TEST(TouchMappingTest, TheWorkedExamples) {
  struct Case {
    const char* name;
    float x, y;
    int viewWidth, viewHeight;
    int remoteWidth, remoteHeight, rotation;
    PhoneSession::VideoPoint expected;
  };
  const std::vector<Case> cases = {
      {"no screen yet: passed through", 10.7f, 20.2f, 540, 960, 0, 0, 0, {10, 20, 540, 960}},
      {"portrait window, fills the height", 130, 200, 600, 960, 720, 1280, 0, {100, 200, 540, 960}},
      {"landscape window, turned", 100, 200, 960, 540, 720, 1280, 0, {340, 100, 540, 960}},
      {"landscape phone in a landscape window", 480, 270, 960, 540, 1280, 720, 270, {480, 270, 960, 540}},
      {"landscape phone in a portrait window, turned", 270, 100, 540, 960, 1280, 720, 270, {100, 270, 960, 540}},
      {"portrait phone, wider picture than window", 100, 300, 600, 1600, 720, 1280, 0, {100, 33, 600, 1066}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhoneSession::TouchPoint point;
    point.x = c.x;
    point.y = c.y;
    point.viewWidth = c.viewWidth;
    point.viewHeight = c.viewHeight;
    const auto mapped = mapTouchToVideo(point, c.remoteWidth, c.remoteHeight, c.rotation);
    EXPECT_EQ(mapped.x, c.expected.x);
    EXPECT_EQ(mapped.y, c.expected.y);
    EXPECT_EQ(mapped.frameWidth, c.expected.frameWidth);
    EXPECT_EQ(mapped.frameHeight, c.expected.frameHeight);
  }
}

}  // namespace
}  // namespace corvane::p2p
