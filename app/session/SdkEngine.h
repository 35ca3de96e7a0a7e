#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvane/BatchControlVideo.h"
#include "corvane/DeviceInfo.h"
#include "corvane/PhoneClient.h"

// What the program asks of the SDK's entry singleton; tests put a scripted
// engine in its place.
class SdkEngine {
 public:
  virtual ~SdkEngine() = default;
  virtual bool init(const std::string& appId, const std::wstring& logDir, bool isInitEngine, bool isPrivate) = 0;
  virtual void setSdkHost(const std::string& host) = 0;
  virtual void setTrafficEventReportMeta(const std::string& versionName, int versionCode) = 0;
  virtual void setPublicStreamReportEnabled(bool enabled) = 0;
  virtual void prepareShutdown() = 0;
  virtual void destory() = 0;
  virtual corvane::PhoneClient* createPhoneClient() = 0;
  virtual corvane::BatchControlVideo* createBatchControlVideo() = 0;
  virtual corvane::BatchControlVideo* createBatchControlVideo(int streamType) = 0;
  virtual std::vector<corvane::DeviceInfo> getVideoDeviceList() = 0;
  virtual std::vector<corvane::DeviceInfo> getAudioDeviceList() = 0;
  // Any thread; needs no engine.
  virtual std::vector<corvane::DeviceInfo> enumerateAudioInputDevices() = 0;
};

// The real one: corvane::CorvaneEngine::instance().
std::unique_ptr<SdkEngine> makeCorvaneSdkEngine();
