/*
 * Forwards each SdkEngine call unchanged to the engine that the SDK's instance() returns. The
 * adapter adds no checks, locking or ordering, so whatever the SDK asks of its callers also holds
 * for callers of SdkEngine. Results, including the raw pointers from the create calls, are passed
 * back as they come.
 */
#include "SdkEngine.h"

#include "corvane/CorvaneEngine.h"

namespace {

class CorvaneSdkEngine final : public SdkEngine {
 public:
  bool init(const std::string& appId, const std::wstring& logDir, bool isInitEngine, bool isPrivate) override {
    return engine_->init(appId, logDir, isInitEngine, isPrivate);
  }
  void setSdkHost(const std::string& host) override { engine_->setSdkHost(host); }
  void setTrafficEventReportMeta(const std::string& versionName, int versionCode) override {
    engine_->setTrafficEventReportMeta(versionName, versionCode);
  }
  void setPublicStreamReportEnabled(bool enabled) override { engine_->setPublicStreamReportEnabled(enabled); }
  void prepareShutdown() override { engine_->prepareShutdown(); }
  void destory() override { engine_->destory(); }
  corvane::PhoneClient* createPhoneClient() override { return engine_->createPhoneClient(); }
  corvane::BatchControlVideo* createBatchControlVideo() override { return engine_->createBatchControlVideo(); }
  corvane::BatchControlVideo* createBatchControlVideo(int streamType) override {
    return engine_->createBatchControlVideo(streamType);
  }
  std::vector<corvane::DeviceInfo> getVideoDeviceList() override { return engine_->getVideoDeviceList(); }
  std::vector<corvane::DeviceInfo> getAudioDeviceList() override { return engine_->getAudioDeviceList(); }
  // Goes to a static SDK function and leaves engine_ out of it.
  std::vector<corvane::DeviceInfo> enumerateAudioInputDevices() override {
    return corvane::CorvaneEngine::enumerateAudioInputDevices();
  }

 private:
  // Fetched once at construction and not deleted here: destroying the adapter does not shut the
  // engine down, which takes explicit calls.
  corvane::CorvaneEngine* engine_ = corvane::CorvaneEngine::instance();
};

}  // namespace

std::unique_ptr<SdkEngine> makeCorvaneSdkEngine() { return std::make_unique<CorvaneSdkEngine>(); }
