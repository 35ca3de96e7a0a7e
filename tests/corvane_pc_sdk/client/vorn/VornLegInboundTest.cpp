// Frames the edge sends a connected leg: who may stop it, speak for the phone
// or reach the user's clipboard.
#include <json/json.h>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegInboundTest : public VornLegTest {
 protected:
  void connect() {
    leg_ = makeLeg();
    startLeg(leg_);
    // A loaded machine can time out rounds before one plays: the bound only ends a broken leg.
    ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }, std::chrono::seconds(60)))
        << "no picture and open control channel within a minute: " << sink_.frames << " frames";
  }
  static void edgeSends(const std::string& text) {
    Json::Value send(Json::objectValue);
    send["cmd"] = "send";
    send["text"] = text;
    edge(send);
  }
  static std::string phonePayload(const std::string& from, const std::string& key, const std::string& data) {
    Json::Value payload(Json::objectValue);
    payload["key"] = key;
    payload["data"] = data;
    Json::Value frame(Json::objectValue);
    frame["kind"] = "broadcast";
    frame["from"] = from;
    frame["payload"] = payload;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, frame);
  }
};

TEST_F(VornLegInboundTest, OnlyThePhoneSpeaksForThePhoneAndOnlyTheEdgeBans) {
  connect();
  // A room member is not the phone: its clipboard, capture request and ban do nothing.
  edgeSends(phonePayload("EMU0009", "clipboard", R"({"content":"secret from a member"})"));
  edgeSends(phonePayload("EMU0009", "videoAndAudioControl", R"({"isOpen":true,"isFront":true})"));
  edgeSends(R"({"kind":"banned","from":"EMU0009"})");
  edgeSends(R"({"kind":"publisherStopped","from":"EMU0009"})");
  // The phone itself.
  edgeSends(phonePayload(kPad, "clipboard", R"({"content":"from the phone"})"));
  edgeSends(phonePayload(kPad, "refreshUiType", R"({"width":1280,"height":720,"isVertical":false})"));
  edgeSends(phonePayload(kPad, "inputState", R"({"isOpen":true,"imeOptions":6})"));
  ASSERT_TRUE(observer_.waitFor("onClipboardMessage from the phone"));
  ASSERT_TRUE(observer_.waitFor("onScreenChange 720 1280 90"));
  ASSERT_TRUE(observer_.waitFor("onImeInputState 1 6"));
  // A member's screen geometry, keyboard state and command result after the
  // phone's change nothing; the phone's last frame shows they were read.
  edgeSends(phonePayload("EMU0009", "refreshUiType", R"({"width":400,"height":800,"isVertical":true})"));
  edgeSends(phonePayload("EMU0009", "inputState", R"({"isOpen":false,"imeOptions":2})"));
  edgeSends(phonePayload("EMU0009", "callBack", R"({"type":"inputAdbResult","data":"from a member"})"));
  edgeSends(phonePayload(kPad, "clipboard", R"({"content":"last"})"));
  ASSERT_TRUE(observer_.waitFor("onClipboardMessage last"));
  for (const char* call : {"onClipboardMessage secret from a member", "onCameraChanged 1 1", "onScreenChange 400 800 0",
                           "onImeInputState 0 2", "onAdbCommandResult from a member"})
    EXPECT_EQ(observer_.count(call), 0u) << "a room member's frame reached the observer as " << call;
  EXPECT_FALSE(leg_->terminated());
  EXPECT_TRUE(leg_->dataChannelOpen());
  const auto display = leg_->getRemoteDisplayInfo();
  EXPECT_EQ(display.rotation, 270);
  EXPECT_TRUE(display.swapped);

  // The edge's own ban ends the leg.
  edgeSends(R"({"kind":"banned"})");
  ASSERT_TRUE(observer_.waitFor("onError -2 banned"));
  EXPECT_TRUE(leg_->terminated());
}

TEST_F(VornLegInboundTest, PublisherStoppedClosesTheLegOnce) {
  connect();
  const std::string session = latestSession();
  ASSERT_FALSE(session.empty()) << "the emulator holds no session of the playing leg";
  edgeSends(R"({"kind":"publisherStopped"})");
  edgeSends(R"({"kind":"publisherStopped"})");
  ASSERT_TRUE(observer_.waitFor("onClose")) << "the publisher's stop did not close the leg";
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(session).empty(); }))
      << "the closed leg never deleted its session " << session;
  EXPECT_EQ(sessionsDeletedTwice(), std::vector<std::string>{});
  EXPECT_EQ(observer_.count("onClose"), 1u);
}

}  // namespace
}  // namespace corvane::test
