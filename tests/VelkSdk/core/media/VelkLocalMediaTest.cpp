/*
 * Checks the receiving sink and the local camera and microphone sources without any connection.
 * Frames are built by hand and pushed into the sink, while device lists are mostly invented and
 * passed in, so that selection and fallback have known results. Where a decision shows only in the
 * log, a CapturingLogger installed at the start of the test counts the matching lines. The sources
 * depend on objects they are handed as plain pointers, so the threads and the audio device module
 * are declared before them and outlive them.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/capturing_logger.h"
#include "core/media/audio_device_module.h"
#include "core/media/local_audio_source.h"
#include "core/media/local_camera_source.h"
#include "core/media/remote_video_sink.h"
#include "rtc/TaskThread.h"

namespace velksdk {
namespace {

// Takes both observer roles, so one object can be passed twice to SetObservers. It has no lock:
// the tests read the lists right after onFrame returns and rely on the callbacks having run by
// then.
class Recorder : public VideoFrameObserver, public FirstFrameObserver {
 public:
  void OnFrame(const rtc::VideoFrame&, std::string streamId, int index) override {
    frames.push_back(streamId + "/" + std::to_string(index));
  }
  void OnFirstFrame(const std::string& id, int w, int h) override {
    firsts.push_back(id + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnSwitchFirstFrame(const std::string& id, uint32_t ssrc) override {
    switches.push_back(id + " " + std::to_string(ssrc));
  }
  std::vector<std::string> frames, firsts, switches;
};

// Only the size matters to these tests; the planes are not filled in here.
rtc::VideoFrame Frame(int w, int h) {
  rtc::VideoFrame frame;
  frame.buffer = std::make_shared<rtc::I420Buffer>(w, h);
  return frame;
}

TEST(VelkRemoteVideoSinkTest, FramesCarryTheInstanceAndSsrcFirstFramesAndSwitchesOnce) {
  auto logger = test::CapturingLogger::Install(0);
  auto recorder = std::make_shared<Recorder>();
  RemoteVideoSink sink("i1", 7);
  sink.SetObservers(recorder, recorder);
  sink.onFrame(Frame(640, 360));
  sink.onFrame(Frame(640, 360));
  sink.onFrame(Frame(1280, 720));
  EXPECT_EQ(recorder->frames, (std::vector<std::string>{"i1/7", "i1/7", "i1/7"}));
  // The third frame has a new size, yet it adds a log line and no second first-frame report.
  EXPECT_EQ(recorder->firsts, std::vector<std::string>{"i1 640x360"});
  EXPECT_EQ(logger->Matching("Resolution changed for track: ").size(), 1u) << "not for the first frame";
  EXPECT_EQ(logger->Matching("Resolution changed for track: i1 from 640x360 to 1280x720").size(), 1u);

  // Invalid: discarded; the watch armed meanwhile reports at the first frame once valid again.
  sink.SetValid(false);
  sink.ArmSwitchWatch();
  sink.onFrame(Frame(1280, 720));
  EXPECT_EQ(recorder->frames.size(), 3u);
  EXPECT_EQ(logger->Matching("Frame discarded for invalid sink, ssrc: 7, instance_id: i1").size(), 1u);
  EXPECT_TRUE(recorder->switches.empty());
  // Renaming changes the id in later frames and in the pending switch report, while the SSRC stays
  // 7.
  sink.SetInstanceId("i5");
  sink.SetValid(true);
  sink.onFrame(Frame(1280, 720));
  sink.onFrame(Frame(1280, 720));
  EXPECT_EQ(recorder->frames.back(), "i5/7");
  EXPECT_EQ(recorder->switches, std::vector<std::string>{"i5 7"});
  // Neither the new id nor becoming valid again makes the sink report a first frame anew.
  EXPECT_EQ(recorder->firsts.size(), 1u);

  // Released observers are never called.
  recorder.reset();
  // There is nothing to assert: the test passes if onFrame returns normally after the recorder was
  // dropped.
  sink.onFrame(Frame(1280, 720));
}

TEST(VelkRemoteVideoSinkTest, VelkDumpReadsTheLeadingNumber) {
  struct Case {
    const char* value;
    bool dump;
  };
  // The number must be exactly 1 after an optional blank, sign or leading zeros, and what follows
  // it is ignored. So "1x" counts, whereas "10" reads as ten and does not. nullptr stands for an
  // unset variable.
  for (const Case& c : std::vector<Case>{{"1", true}, {"01", true}, {"1x", true}, {" +1", true}, {"10", false},
                                         {"", false}, {"0", false}, {"x1", false}, {nullptr, false}}) {
    EXPECT_EQ(RemoteVideoSink::DumpRequested(c.value), c.dump) << (c.value ? c.value : "(unset)");
  }
}

TEST(VelkRemoteVideoSinkTest, TheYuvDumpAppendsThePlanesOfEveryFrame) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/velk-yuv-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string old = std::getenv("PWD") ? std::getenv("PWD") : "/";
  // The dump lands in the working directory, so the test moves into its own folder first and goes
  // back afterwards.
  ASSERT_EQ(chdir(folder), 0);
  setenv("VELK_DUMP", "1", 1);
  {
    // The inner scope destroys the sink before the file is measured, so no output is still held
    // back in it.
    RemoteVideoSink sink("pad", 9);
    EXPECT_TRUE(sink.Dumping());
    sink.onFrame(Frame(16, 8));
    sink.onFrame(Frame(16, 8));
  }
  unsetenv("VELK_DUMP");
  std::ifstream dump(std::string(folder) + "/output_pad_9.yuv", std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so tellg gives the file size. One 16x8 frame has 128 luma
  // bytes and two chroma planes of 8x4, 32 bytes each: 192 bytes, and 384 for two frames. A
  // missing file gives -1.
  EXPECT_EQ(static_cast<long>(dump.tellg()), 2 * (16 * 8 + 2 * 8 * 4));
  EXPECT_EQ(chdir(old.c_str()), 0);
  // rmdir removes only an empty folder, so the dump has to go first.
  std::remove((std::string(folder) + "/output_pad_9.yuv").c_str());
  rmdir(folder);
}

using Format = LocalCameraSource::CameraFormat;

TEST(VelkLocalCameraTest, FormatsAreTriedNv12FirstThenBySizeDistance) {
  LocalCameraSource::Camera camera{"cam", "/dev/video9",
                                   {{1280, 720, "NV12", {}}, {1280, 720, "YUY2", {}}, {1920, 1080, "NV12", {}}}};
  // The score is a cost, lowest first. 1920x1080 against 1280x720 costs 640 + 360 = 1000, while
  // YUY2 costs 10000 even at the exact size, so an NV12 format of the wrong size is still tried
  // before it.
  EXPECT_EQ(LocalCameraSource::ScoreFormat(camera.formats[0], 1280, 720), 0);
  EXPECT_EQ(LocalCameraSource::ScoreFormat(camera.formats[1], 1280, 720), 10000);
  EXPECT_EQ(LocalCameraSource::ScoreFormat(camera.formats[2], 1280, 720), 1000);
  const auto sorted = LocalCameraSource::BuildSortedCandidates(camera, 1280, 720);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].pixel_format, "NV12");
  EXPECT_EQ(sorted[0].width, 1280);
  EXPECT_EQ(sorted[1].width, 1920);
  EXPECT_EQ(sorted[2].pixel_format, "YUY2");
}

TEST(VelkLocalCameraTest, FrameRateIsTheNearestRangeMaximum) {
  struct Case {
    std::vector<LocalCameraSource::FrameRateRange> ranges;
    int target;
    int64_t fps;
  };
  // Only the upper end of a range counts. For target 15 the maxima 30 and 15 give 15; 20 and 10
  // are equally far away and 20 wins. Without ranges the target itself is returned, and 29.97 is
  // cut to 29, not rounded.
  for (const Case& c : std::vector<Case>{{{{1, 30}, {15, 15}}, 15, 15},
                                         {{{10, 20}, {1, 10}}, 15, 20},
                                         {{}, 24, 24},
                                         {{{1, 29.97}}, 30, 29}}) {
    EXPECT_EQ(LocalCameraSource::SelectBestFps(Format{640, 480, "NV12", c.ranges}, c.target), c.fps);
  }
}

TEST(VelkLocalCameraTest, StartPicksTheCameraByIdFallsBackToTheFirstAndStartsOnce) {
  auto logger = test::CapturingLogger::Install(0);
  rtc::TaskThread signaling("sig"), worker("work");
  const std::vector<LocalCameraSource::Camera> cameras = {
      {"First", "/dev/video0", {{640, 480, "YUY2", {{30, 30}}}}},
      {"Second", "/dev/video1", {{1280, 720, "NV12", {{5, 60}}}, {640, 480, "NV12", {{30, 30}}}}}};
  VideoConfig config;
  config.device_id = "/dev/video1";
  {
    LocalCameraSource source("s");
    EXPECT_FALSE(source.StartWith(cameras, config, nullptr, nullptr)) << "the threads are needed";
    ASSERT_TRUE(source.StartWith(cameras, config, &signaling, &worker));
    auto track = source.GetVideoTrackSource();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->device, "/dev/video1");
    EXPECT_EQ(track->width, 1280);
    // The rate is the maximum of the chosen format's only range, 5 to 60, although the default
    // config asks for 30.
    EXPECT_EQ(track->fps, 60);
    EXPECT_EQ(track->kind, rtc::VideoSourceConfig::Kind::kCamera);
    // A second start succeeds without restarting; the log line is the only trace of it.
    EXPECT_TRUE(source.StartWith(cameras, config, &signaling, &worker));
    EXPECT_EQ(logger->Matching("Camera already running").size(), 1u);
    source.Stop();
    // Stopping a stopped source must be harmless.
    source.Stop();
    EXPECT_FALSE(source.GetVideoTrackSource());
  }
  config.device_id = "/dev/video7";
  LocalCameraSource source("s");
  ASSERT_TRUE(source.StartWith(cameras, config, &signaling, &worker));
  EXPECT_EQ(source.GetVideoTrackSource()->device, "/dev/video0");
  EXPECT_EQ(logger->Matching("Requested device_id '/dev/video7' not found among available devices").size(), 1u);
}

TEST(VelkLocalCameraTest, WithoutACameraTheTestCameraIsListedAndStarts) {
  const auto devices = LocalCameraSource::GetAvailableDevices();
  ASSERT_FALSE(devices.empty());
  for (const auto& device : devices) {
    // Compares every pair of a device's sizes, so a repeated size fails wherever it stands in the
    // list.
    for (size_t i = 0; i < device.capabilities.size(); ++i)
      for (size_t j = i + 1; j < device.capabilities.size(); ++j)
        EXPECT_FALSE(device.capabilities[i] == device.capabilities[j]) << "each size once";
  }
  VideoDeviceInfo info;
  info.AddCapability({640, 480});
  info.AddCapability({640, 480});
  info.AddCapability({320, 240});
  EXPECT_EQ(info.capabilities.size(), 2u);
  // On a machine with a real camera the rest is skipped, but the checks above have already run.
  if (devices.front().id != LocalCameraSource::kTestCameraId) GTEST_SKIP() << "this machine has a camera";
  rtc::TaskThread signaling("sig"), worker("work");
  LocalCameraSource source("s");
  VideoConfig config{640, 480, 30, 1000000, ""};
  ASSERT_TRUE(source.Start(config, &signaling, &worker));
  EXPECT_EQ(source.GetVideoTrackSource()->kind, rtc::VideoSourceConfig::Kind::kTestPattern);
  EXPECT_EQ(VideoConfig().ToString(),
            "VideoConfig{width=1280, height=720, max_fps=30, max_bitrate_bps=2000000, device_id=''}");
}

TEST(VelkLocalAudioSourceTest, TheDeviceIsChosenByNameOrIdElseTheDefault) {
  auto logger = test::CapturingLogger::Install(0);
  auto adm = AudioDeviceModule::CreateWith({{"Built-in Mic", "alsa_input.mic"}, {"USB Mic", "alsa_input.usb"}}, false);
  struct Case {
    std::string id;
    std::string device;  // the module's recording device afterwards
  };
  for (const Case& c : std::vector<Case>{{"USB Mic", "alsa_input.usb"},
                                         {"alsa_input.mic", "alsa_input.mic"},
                                         {"nothing", "alsa_input.mic"},
                                         {"", "alsa_input.mic"}}) {
    // All cases share one module, so the recording device set by one case is still set when the
    // next one starts.
    LocalAudioSource source("s", adm.get());
    EXPECT_TRUE(source.Start(c.id)) << c.id;
    EXPECT_EQ(adm->RecordingDevice(), c.device) << c.id;
    EXPECT_TRUE(source.CreateAudioTrack("ARDAMSa0"));
  }
  // Indexes count from zero, so the USB microphone, second in the list, is index 1.
  EXPECT_EQ(logger->Matching("Set recording device to index 1 name=USB Mic").size(), 1u);
  EXPECT_EQ(logger->Matching("Device not found for device_id=nothing, using default").size(), 1u);

  LocalAudioSource source("s", nullptr);
  // Without a module the source still starts; it can only log that no device was chosen.
  EXPECT_TRUE(source.Start("USB Mic"));
  EXPECT_EQ(logger->Matching("ADM not available, cannot set recording device").size(), 1u);
  // Unlike the camera, a running audio source is stopped and started again.
  EXPECT_TRUE(source.Start(""));
  EXPECT_EQ(logger->Matching("Already running, stopping first").size(), 1u);
  source.Stop();
  EXPECT_FALSE(source.CreateAudioTrack("ARDAMSa0"));
  EXPECT_EQ(logger->Matching("Cannot create audio track: no audio source").size(), 1u);
}

TEST(VelkLocalAudioSourceTest, TheDummyModuleHasNoDevicesAndRecordsSilenceOnlyWhileEnabled) {
  // The second argument selects the dummy module, which drops the device list it is given.
  auto adm = AudioDeviceModule::CreateWith({{"ignored", "x"}}, true);
  EXPECT_EQ(adm->RecordingDevices(), 0);
  LocalAudioSource source("s", adm.get());
  ASSERT_TRUE(source.Start(""));
  auto track = source.CreateAudioTrack("ARDAMSa0");
  ASSERT_TRUE(track);
  EXPECT_FALSE(adm->Recording()) << "the microphone opens only with the track";
  ASSERT_TRUE(track->SetEnabled(true));
  EXPECT_TRUE(adm->Recording());
  ASSERT_TRUE(track->SetEnabled(false));
  EXPECT_FALSE(adm->Recording());
  char name[AudioDeviceModule::kAdmMaxDeviceNameSize];
  char guid[AudioDeviceModule::kAdmMaxGuidSize];
  // With no devices even index 0 is out of range, and the answer is -1.
  EXPECT_EQ(adm->RecordingDeviceName(0, name, guid), -1);
}

}  // namespace
}  // namespace velksdk
