// The camera a leg sends to the phone, against the edge that decodes it.
#include <json/json.h>

#include <cstdlib>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegCaptureTest : public VornLegTest {
 protected:
  // The newest report of the video the edge decodes from the leg (null before one).
  static Json::Value lastCameraReport() {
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
  static std::vector<std::string> cameraFrames() {
    std::vector<std::string> out;
    for (const auto& text : edgeMessages()) {
      Json::Value frame;
      if (!Json::Reader().parse(text, frame)) continue;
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
  setenv("CORVANE_TEST_CAMERA", "1", 1);
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  ASSERT_GT(leg_->getCameraCount(), 0);
  leg_->startVideoCapture(0);
  ASSERT_TRUE(waitUntil(
      [] {
        const Json::Value report = lastCameraReport();
        return report["width"] == 640 && report["height"] == 480 && report["fps"].asInt() >= 25;
      },
      std::chrono::seconds(30)))
      << lastCameraReport().toStyledString() << edgeEvents();
  ASSERT_TRUE(waitUntil([] { return cameraFrames().size() >= 3; })) << ::testing::PrintToString(cameraFrames());
  EXPECT_EQ(cameraFrames(), (std::vector<std::string>{"injection on", "trackState on inject", "mediaState cameraOn"}));

  leg_->stopVideoCapture();
  ASSERT_TRUE(waitUntil([] { return cameraFrames().size() >= 6; }));
  const auto frames = cameraFrames();
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 3, frames.end()),
            (std::vector<std::string>{"injection off", "trackState off inject", "mediaState cameraOff"}));
}

}  // namespace
}  // namespace corvane::test
