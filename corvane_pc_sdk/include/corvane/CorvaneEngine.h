#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "corvane/BatchControlVideo.h"
#include "corvane/DeviceInfo.h"
#include "corvane/Export.h"
#include "corvane/PhoneClient.h"
#include "corvane/VornAccessNetwork.h"
#include "corvane/VornClientEnvironment.h"

namespace corvane {

// The SDK's front door: one process-wide instance, created on first use and
// never destroyed. Called on the program's user-interface thread.
class CORVANE_API CorvaneEngine {
public:
  static CorvaneEngine* instance();

  // Once per process: true on the first call, false (doing nothing) after.
  // An empty log directory writes no log file.
  bool init(const std::string& appId, const std::wstring& logDir, bool startRtcEngines, bool fourthFlag);

  void setSdkHost(const std::string& host);
  void setVornClientChannel(const std::string& channel);
  // The user's setting: whether a phone may switch on the camera and the microphone.
  void setPhoneCaptureAllowed(bool camera, bool microphone);
  void setVornAccessNetwork(VornAccessNetwork network);
  void setVornClientEnvironment(const VornClientEnvironment& environment);
  void setTrafficEventReportMeta(const std::string& versionName, int versionCode);
  void setPublicStreamReportEnabled(bool enabled);
  // 0..4 (trace .. error); anything else becomes 3.
  void setVelkSdkLogLevel(int level);

  // Before the program stops its clients: ends the timer thread.
  void prepareShutdown();
  // After: tears the library down. Does not make init possible again.
  void destory();

  // The caller owns and deletes what these return.
  PhoneClient* createPhoneClient();
  BatchControlVideo* createBatchControlVideo(int streamType);
  BatchControlVideo* createBatchControlVideo();

  std::vector<DeviceInfo> getVideoDeviceList();
  std::vector<DeviceInfo> getAudioDeviceList();
  // Needs no engine; any thread.
  static std::vector<DeviceInfo> enumerateAudioInputDevices();

private:
  CorvaneEngine() = default;
  void setUpLogFile(const std::wstring& logDir);

  bool initialized_ = false;
  bool fourthFlag_ = false;
  std::string appId_;
};

}  // namespace corvane
