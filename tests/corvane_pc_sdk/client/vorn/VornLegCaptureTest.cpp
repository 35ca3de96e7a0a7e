// The camera a leg sends to the phone, against the edge that decodes it.
#include <json/json.h>

#include <cstdlib>

#include "LogRing.h"
#include "VornLegRig.h"
#include "core/engine/ConfigUtil.h"

namespace corvane::test {
namespace {

// Reads what the edge journalled for EMU0004, both the video it decoded and the control frames it
// got, so the tests judge the camera from the receiving side.
class VornLegCaptureTest : public VornLegTest {
 protected:
  // The newest report of the video the edge decodes from the leg (null before one).
  static Json::Value lastCameraReport() {
    // Each match overwrites the one before, so the last entry in the journal wins. While there is
    // none the value stays null, and its fields compare unequal to the expected size, which lets a
    // waiting test simply poll again.
    Json::Value last;
    for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
      if (e["event"] == "track" && e["media"] == "video") last = e;
    return last;
  }
  // What the edge reported besides control frames, for a failure's message.
  static std::string edgeEvents() {
    std::string out;
    for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
      if (e["event"] != "message") out += e.toStyledString();
    return out;
  }
  // Boils the control frames about the camera down to short words in the order they arrived, so
  // that a test can compare content and order in one step. Frames of other kinds, and receive
  // states, are left out.
  static std::vector<std::string> cameraFrames() {
    std::vector<std::string> out;
    for (const auto& text : edgeMessages()) {
      Json::Value frame;
      if (!Json::Reader().parse(text, frame)) continue;
      // The injection branch searches the raw text because the notice is JSON inside a string
      // there, with a backslash before the quote that follows isOpen. Any injection notice without
      // a true isOpen counts as off.
      if (frame["kind"] == "trackState" && frame["dir"] == "send" && frame["track"] == "cam")
        out.push_back(std::string("trackState ") + (frame["active"].asBool() ? "on" : "off") + " " +
                      frame["stream_type"].asString());
      else if (frame["kind"] == "mediaState")
        out.push_back("mediaState " + frame["event"].asString());
      else if (frame["kind"] == "broadcast" && text.find("injectionCamera") != std::string::npos)
        out.push_back(std::string("injection ") + (text.find("isOpen\\\":true") != std::string::npos ? "on" : "off"));
    }
    return out;
  }
};

TEST_F(VornLegCaptureTest, CameraOnReachesTheEdgeAtFullRateAndOffSaysSoThreeWays) {
  bytertc_test::LogRing log;
  setenv("CORVANE_TEST_CAMERA", "1", 1);
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  ASSERT_GT(leg_->getCameraCount(), 0);
  leg_->startVideoCapture(0);
  // The edge must decode the full 640x480 at 25 frames a second or more, so early reports with a
  // smaller picture or a lower rate only make the wait go on.
  ASSERT_TRUE(waitUntil(
      [] {
        const Json::Value report = lastCameraReport();
        return report["width"] == 640 && report["height"] == 480 && report["fps"].asInt() >= 25;
      },
      std::chrono::seconds(30)))
      << lastCameraReport().toStyledString() << edgeEvents();
  ASSERT_TRUE(waitUntil([] { return cameraFrames().size() >= 3; })) << ::testing::PrintToString(cameraFrames());
  EXPECT_EQ(cameraFrames(), (std::vector<std::string>{"injection on", "trackState on inject", "mediaState cameraOn"}));
  // A statistics tick (every 8 to 12 s) logs what the camera sender does.
  auto cameraSendLines = [&] {
    std::vector<std::string> found;
    // The prefix alone is not enough: a line counts only if it also has the encoder's figure.
    for (const auto& line : log.containing("VORN CAM SEND pad=EMU0004 {"))
      if (line.find("\"encoded\":") != std::string::npos) found.push_back(line);
    return found;
  };
  // Thirty seconds leave room for two ticks even at the longest spacing, 2 x 12 = 24 s.
  EXPECT_TRUE(waitUntil([&] { return !cameraSendLines().empty(); }, std::chrono::seconds(30)))
      << "no camera-send line with the encoder's figures in the log: "
      << ::testing::PrintToString(log.containing("VORN CAM SEND"));

  leg_->stopVideoCapture();
  ASSERT_TRUE(waitUntil([] { return cameraFrames().size() >= 6; }));
  // The first three frames belong to switching on, so the comparison starts at the fourth. The
  // wait for six above keeps begin() + 3 inside the vector.
  const auto frames = cameraFrames();
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 3, frames.end()),
            (std::vector<std::string>{"injection off", "trackState off inject", "mediaState cameraOff"}));
}

TEST_F(VornLegCaptureTest, ThePhoneSwitchesTheCameraOnOnlyWhileTheUserAllowsIt) {
  setenv("CORVANE_TEST_CAMERA", "1", 1);
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  // Has the edge send the leg the frame a phone uses to ask for the camera. The data field is
  // itself JSON text inside a string, which the writer escapes.
  auto phoneAsks = [] {
    Json::Value payload(Json::objectValue);
    payload["key"] = "videoAndAudioControl";
    payload["data"] = R"({"isOpen":true,"isFront":true})";
    Json::Value frame(Json::objectValue);
    frame["kind"] = "broadcast";
    frame["from"] = kPad;
    frame["payload"] = payload;
    Json::Value send(Json::objectValue);
    send["cmd"] = "send";
    send["text"] = Json::FastWriter().write(frame);
    edge(send);
  };
  ConfigUtil::instance()->setPhoneCaptureAllowed(false, false);
  phoneAsks();
  // Proves that the refused request had no effect without waiting for a fixed time. The marker is
  // sent after the request, so once its input-state callback has come, the request ahead of it has
  // been through the leg as well, and a camera change would already show.
  Json::Value marker(Json::objectValue);
  marker["cmd"] = "send";
  marker["text"] = R"({"kind":"user","from":"EMU0004","payload":{"key":"inputState","data":"{\"isOpen\":true}"}})";
  edge(marker);
  ASSERT_TRUE(observer_.waitFor("onImeInputState 1 0"));
  EXPECT_EQ(observer_.count("onCameraChanged 1 1"), 0u);
  EXPECT_TRUE(cameraFrames().empty());

  // The same request now succeeds, so the earlier refusal depended on the setting alone and left
  // nothing behind in the leg.
  ConfigUtil::instance()->setPhoneCaptureAllowed(true, true);
  phoneAsks();
  ASSERT_TRUE(observer_.waitFor("onCameraChanged 1 1"));
  // Two frames are enough to expose an unwanted notice: when the user starts the camera the
  // injection notice comes first, so here it would take the first place.
  ASSERT_TRUE(waitUntil([] { return cameraFrames().size() >= 2; }));
  // Asked by the phone: no injection notice back to it, only the state frames.
  EXPECT_EQ(cameraFrames(), (std::vector<std::string>{"trackState on inject", "mediaState cameraOn"}));
}

}  // namespace
}  // namespace corvane::test
