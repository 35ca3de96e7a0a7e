/*
 * Stands in for the SDK so that session code can run without devices or services. The fake engine
 * creates fake phone clients and gives them its own journal, so calls on the engine and its
 * clients form one ordered record. Besides the journal, the fakes keep the last configuration, the
 * bound sink and observer, and the texts sent, and let a test choose the stream type and the
 * microphones. Many calls do nothing and leave no entry, so a missing entry does not prove that a
 * call was not made.
 */
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "SdkEngine.h"
#include "corvane/PhoneClient.h"

// A scripted SDK: every call the program makes is written to one shared journal.
struct SdkJournal {
  // Guards calls, so that entries may be added from several threads while a test reads.
  std::mutex mutex;
  QStringList calls;
  void add(const QString& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.append(call);
  }
  // Returns a copy and does not empty the journal: a second call gives the earlier entries again,
  // followed by any new ones.
  QStringList taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// A batch video that serves nothing.
class FakeBatchControlVideo : public corvane::BatchControlVideo {
 public:
  using corvane::BatchControlVideo::stop;
  using corvane::BatchControlVideo::subscribe;
  void start(const corvane::BatchPhoneConfig&) override {}
  // Overriding stop and subscribe hides the other overloads of the base class, which the using
  // lines bring back.
  void stop(const std::string&) override {}
  void stop(const std::vector<std::string>&) override {}
  void stopAll() override {}
  bool contains(const std::string&) override { return false; }
  void subscribe(const std::string&) override {}
  void unsubscribe(const std::string&) override {}
  void setVideoSink(const std::string&, corvane::VideoRenderSink*) override {}
  void setBatchControlObserver(corvane::BatchControlObserver*) override {}
};

// Records the control calls a session makes and keeps their arguments for the test. The sink and
// observer pointers are borrowed, and a null one is journaled with its own text so that unbinding
// can be told from binding.
class FakePhoneClient : public corvane::PhoneClient {
 public:
  FakePhoneClient(std::shared_ptr<SdkJournal> journal, int streamType) : journal_(std::move(journal)), streamType_(streamType) {}
  ~FakePhoneClient() override { journal_->add(QStringLiteral("client deleted")); }

  // Deletes at once instead of later, so the journal shows "client destroyDeferred" directly
  // followed by "client deleted". The client must come from new, and no member may be touched
  // after this call.
  void destroyDeferred() override {
    journal_->add(QStringLiteral("client destroyDeferred"));
    delete this;
  }
  void start(corvane::PhoneConfig& config) override {
    // A copy, so the test can read the configuration after the caller's own is gone.
    lastConfig = config;
    journal_->add(QStringLiteral("client start"));
  }
  void stop() override { journal_->add(QStringLiteral("client stop")); }
  int getStreamType() const override { return streamType_; }
  void setVideoSink(corvane::VideoRenderSink* sink) override {
    videoSink = sink;
    journal_->add(sink ? QStringLiteral("client setVideoSink") : QStringLiteral("client setVideoSink null"));
  }
  void setSessionObserver(corvane::SessionObserver* observer) override {
    sessionObserver = observer;
    journal_->add(observer ? QStringLiteral("client setSessionObserver")
                           : QStringLiteral("client setSessionObserver null"));
  }
  void sendSwipe(int, int, int, int, int, int) override {}
  void sendKeyCode(int, int) override {}
  void sendKeyCode(int) override {}
  void volumeUp() override {}
  void volumeDown() override {}
  void sendTouchEvent(int, int, int, int, int) override {}
  void sendMultiEvent(std::string, int, int, int, int, int) override {}
  void setVideoLevel(int, int, int) override {}
  void screenshot(bool) override {}
  void sendInputText(const std::string& text) override { inputTexts.push_back(text); }
  // Keeps only the text; the first argument is dropped, so both overloads fill the same list.
  void sendInputText(const std::string&, const std::string& text) override { inputTexts.push_back(text); }
  void enableAudio(bool) override {}
  void enableVideo(bool) override {}
  void enableBlow(bool) override {}
  void shake() override {}
  void startVideoCapture(int cameraId) override { journal_->add(QStringLiteral("client startVideoCapture %1").arg(cameraId)); }
  void stopVideoCapture() override { journal_->add(QStringLiteral("client stopVideoCapture")); }
  void publishStream(int) override {}
  void unPublishStream(int) override {}
  void sendCommand(const std::string&) override {}
  void startInjectVideoStream(const std::string&, bool) override {}
  void stopInjectVideoStream() override {}
  void InjectVideoStats() override {}
  void startAudioCapture(int) override {}
  void stopAudioCapture() override {}
  int getCameraCount() override { return 3; }
  bool getCameraInfo(int index, std::string& name, std::string& id) override {
    // Index 1 fails on purpose and leaves name and id untouched. With a count of 3, a caller
    // walking the indices gets "Camera 0" with "cam0" and "Camera 2" with "cam2", and must skip
    // the one between.
    if (index == 1) return false;
    name = "Camera " + std::to_string(index);
    id = "cam" + std::to_string(index);
    return true;
  }
  int getMicrophoneCount() override { return 0; }
  bool getMicrophoneInfo(int, std::string&, std::string&) override { return false; }
  void pauseEventSync() override {}
  void resumeEventSync() override {}
  void startAudioCaptureByDeviceId(const std::string&) override {}

  corvane::PhoneConfig lastConfig;
  corvane::VideoRenderSink* videoSink = nullptr;
  corvane::SessionObserver* sessionObserver = nullptr;
  std::vector<std::string> inputTexts;

 private:
  std::shared_ptr<SdkJournal> journal_;
  int streamType_;
};

class FakeSdkEngine : public SdkEngine {
 public:
  explicit FakeSdkEngine(std::shared_ptr<SdkJournal> journal) : journal_(std::move(journal)) {}

  bool init(const std::string&, const std::wstring&, bool, bool) override {
    journal_->add(QStringLiteral("engine init"));
    // True for the first call only: the flag is set in the right-hand side, and later calls stop
    // at the left. Each attempt is still journaled.
    return !initializedOnce_ && (initializedOnce_ = true);
  }
  void setSdkHost(const std::string&) override {}
  void setTrafficEventReportMeta(const std::string& name, int code) override {
    journal_->add(QStringLiteral("engine meta %1 %2").arg(QString::fromStdString(name)).arg(code));
  }
  void setPublicStreamReportEnabled(bool enabled) override {
    journal_->add(QStringLiteral("engine publicStream %1").arg(enabled));
  }
  void prepareShutdown() override { journal_->add(QStringLiteral("engine prepareShutdown")); }
  void destory() override { journal_->add(QStringLiteral("engine destory")); }
  corvane::PhoneClient* createPhoneClient() override {
    // The caller owns the client; lastClient only points at the newest one and dangles once that
    // is deleted. nextStreamType is read here, so a test has to set it beforehand.
    lastClient = new FakePhoneClient(journal_, nextStreamType);
    return lastClient;
  }
  corvane::BatchControlVideo* createBatchControlVideo() override { return new FakeBatchControlVideo(); }
  corvane::BatchControlVideo* createBatchControlVideo(int) override { return new FakeBatchControlVideo(); }
  std::vector<corvane::DeviceInfo> getVideoDeviceList() override { return {{"v1", "Camera"}}; }
  std::vector<corvane::DeviceInfo> getAudioDeviceList() override { return {}; }
  std::vector<corvane::DeviceInfo> enumerateAudioInputDevices() override {
    // Counted before the gate, so a test can see that an enumeration has begun while the gate
    // still holds it. The list is copied after the gate and includes changes made in the meantime.
    ++enumerations;
    if (enumerationGate) enumerationGate();
    return microphones;
  }

  int nextStreamType = 2;
  FakePhoneClient* lastClient = nullptr;
  std::vector<corvane::DeviceInfo> microphones;
  // Atomic, so it can be read while an enumeration runs on another thread.
  std::atomic<int> enumerations{0};
  std::function<void()> enumerationGate;

 private:
  std::shared_ptr<SdkJournal> journal_;
  bool initializedOnce_ = false;
};
