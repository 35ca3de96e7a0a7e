/*
 * Stands in for a streaming back-end: the client calls it as a PhoneSession, and the test reads
 * back what was called. Commands end up as text in calls_, while longer contents such as messages
 * and start arguments are kept in lists of their own, all under one mutex. Each recorded call
 * signals changed_, so the test can wait for work that the client does on another thread. Queries
 * such as the camera count aren't recorded.
 */
#pragma once

#include "client/PhoneSession.h"
#include "client/SessionHooks.h"
#include "corvane/PhoneConfig.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::fakes {

// A back-end session for tests: records every call in order, answers the
// mapping and the queries from settable values, and lets the test fire
// observer events as the real back-end would. Safe from any thread.
class ScriptedSession : public PhoneSession, public RoomTokenUpdate, public VornLegControl {
 public:
  explicit ScriptedSession(int engineType) : engineType_(engineType) {}
  // The flag is shared, so a test that took it earlier can still read it after the session is
  // gone.
  ~ScriptedSession() override { destroyed_->store(true); }

  // Set by the test before the client uses the session.
  int frameWidth = 0;   // 0: no frame size known yet, the view point is returned
  // Both sizes must be above zero before touches are scaled. These settable fields aren't guarded
  // by mutex_, so changing them while the client runs would be a data race.
  int frameHeight = 0;
  bool gestureBatch = false;
  // Valid indices run from 0 to cameras - 1; microphones follow the same rule.
  int cameras = 0;
  int microphones = 0;
  PhoneConfig madeWith;  // the configuration the factory was given

  // Take this before letting go of the session; it turns true when the last owner releases it.
  std::shared_ptr<std::atomic<bool>> destroyedFlag() const { return destroyed_; }

  void initCallbackContext() override { note("initCallbackContext"); }
  void start(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
             const std::string& a5, const std::string& a6, const std::string& a7) override {
    // The texts and the call are stored under one lock, so whoever sees "start" in the calls also
    // finds its arguments. A second start overwrites the texts of the first.
    std::lock_guard<std::mutex> lock(mutex_);
    startTexts_ = {a1, a2, a3, a4, a5, a6, a7};
    calls_.push_back("start");
    changed_.notify_all();
  }
  void stop() override { note("stop"); }
  void startVideoCapture(int cameraId) override { note("startVideoCapture " + std::to_string(cameraId)); }
  void publishStream(int type) override { note("publishStream " + std::to_string(type)); }
  void stopVideoCapture() override { note("stopVideoCapture"); }
  void unPublishStream(int type) override { note("unPublishStream " + std::to_string(type)); }
  void setVideoSink(VideoRenderSink* sink) override {
    // Stored before the call is noted, so a test that waited for "setVideoSink" reads the new
    // sink.
    sink_.store(sink);
    note(sink ? "setVideoSink" : "setVideoSink null");
  }
  // Only the call is recorded; the overlay sink itself isn't kept, and sink() doesn't return it.
  void setOverlayVideoSink(VideoRenderSink* sink) override {
    note(sink ? "setOverlayVideoSink" : "setOverlayVideoSink null");
  }
  void setSessionObserver(SessionObserver* observer) override {
    {
      // The inner block releases the mutex before note(), which locks it again; std::mutex isn't
      // recursive, so holding it would deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      observer_ = observer;
    }
    note(observer ? "setSessionObserver" : "setSessionObserver null");
  }
  // The JSON goes to messages() and the call list gets only the name, so a test can wait for
  // "sendMessage" without knowing the content.
  void sendMessage(const std::string& json, bool groupFlag) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(json);
    calls_.push_back(groupFlag ? "sendMessage group" : "sendMessage");
    changed_.notify_all();
  }
  void sendUserMessage(const std::string& podId, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pod "pad-1" with text "hello" is kept as "pad-1|hello".
    userMessages_.push_back(podId + "|" + text);
    calls_.push_back("sendUserMessage");
    changed_.notify_all();
  }
  void startAudioCapture(int microphoneId) override { note("startAudioCapture " + std::to_string(microphoneId)); }
  void stopAudioCapture() override { note("stopAudioCapture"); }
  int getCameraCount() override { return cameras; }
  bool getCameraInfo(int index, std::string& name, std::string& id) override {
    // An index out of range leaves name and id as they were. With two cameras, index 1 gives
    // "camera 1" and "cam-1", and index 2 returns false.
    if (index < 0 || index >= cameras) return false;
    name = "camera " + std::to_string(index);
    id = "cam-" + std::to_string(index);
    return true;
  }
  int getMicrophoneCount() override { return microphones; }
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override {
    if (index < 0 || index >= microphones) return false;
    name = "microphone " + std::to_string(index);
    id = "mic-" + std::to_string(index);
    return true;
  }
  void pauseEventSync() override { note("pauseEventSync"); }
  void resumeEventSync() override { note("resumeEventSync"); }
  int getEngineType() const override { return engineType_; }
  VideoPoint mapTouchToVideo(const TouchPoint& point) const override {
    // Without a frame size the point is only truncated to whole numbers and the view size is
    // returned as the frame size.
    if (frameWidth <= 0 || frameHeight <= 0)
      return {static_cast<int>(point.x), static_cast<int>(point.y), point.viewWidth, point.viewHeight};
    // Scales each axis on its own: with a 1080x1920 frame, the point (270, 480) in a 540x960 view
    // becomes (540, 960). The view sizes are divisors here and must not be zero.
    return {static_cast<int>(point.x * frameWidth / point.viewWidth),
            static_cast<int>(point.y * frameHeight / point.viewHeight), frameWidth, frameHeight};
  }
  RemoteDisplayInfo getRemoteDisplayInfo() const override { return {frameWidth, frameHeight, 0, false, true}; }
  void sendMultiTouchEvent(const std::string& key, int action, int x, int y, int width, int height) override {
    // Key "p", action 0, point (1, 1) and size 10x10 give "sendMultiTouchEvent p 0 1 1 10 10".
    note("sendMultiTouchEvent " + key + " " + std::to_string(action) + " " + std::to_string(x) + " " +
         std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
  }
  bool supportsGestureBatch() const override { return gestureBatch; }
  void enableVideo(bool enable) override { note(enable ? "enableVideo 1" : "enableVideo 0"); }
  void enableAudio(bool enable) override { note(enable ? "enableAudio 1" : "enableAudio 0"); }
  void startAudioCaptureByDeviceId(const std::string& deviceId) override {
    note("startAudioCaptureByDeviceId " + deviceId);
  }

  void updateToken(const std::string& roomToken) override { note("updateToken " + roomToken); }
  void updateAccessInfo(const std::string& accessInfo) override { note("updateAccessInfo " + accessInfo); }
  void setFirstFrameTimer(int64_t, int64_t, int64_t timeoutMs) override {
    // Only the time-out goes into the text, so a test can match it without knowing the other two
    // values.
    note("setFirstFrameTimer " + std::to_string(timeoutMs));
  }
  void noteFirstFrameTimerTimeout(int64_t) override { note("noteFirstFrameTimerTimeout"); }
  Json::Value signalingDiagnostics() const override {
    Json::Value diag(Json::objectValue);
    diag["signalingHost"] = "127.0.0.1";
    return diag;
  }

  // The observer the client gave, for firing events as the back-end would.
  SessionObserver* observer() const {
    // The lock covers only reading the pointer, so an observer fired through it may call back into
    // this session without a deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    return observer_;
  }
  VideoRenderSink* sink() const { return sink_.load(); }

  std::vector<std::string> calls() const {
    // A copy, as in the other list getters, so later calls don't change what the test is checking.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> userMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userMessages_;
  }
  std::array<std::string, 7> startTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTexts_;
  }
  // Looks only at what is recorded now; use waitForCall when the call comes from another thread.
  bool called(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& c : calls_)
      if (c == call) return true;
    return false;
  }
  // Waits until a call with that text has been recorded.
  bool waitForCall(const std::string& call, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Calls recorded before the wait count too, so this can't tell a repeated call from the first
    // one.
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& c : calls_)
        if (c == call) return true;
      return false;
    });
  }
  bool waitForMessages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts all messages since the session was made, not those that arrive during the wait.
    return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
  }

 private:
  // Takes mutex_ itself, so it must not be called with the lock held; methods that store more than
  // the call text lock and push on their own.
  void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
  }

  const int engineType_;
  // Held by a shared pointer so that the flag can outlive the session.
  std::shared_ptr<std::atomic<bool>> destroyed_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  SessionObserver* observer_ = nullptr;
  // Atomic because sink() reads it without taking mutex_.
  std::atomic<VideoRenderSink*> sink_{nullptr};
  std::vector<std::string> calls_;
  std::vector<std::string> messages_;
  std::vector<std::string> userMessages_;
  std::array<std::string, 7> startTexts_;
};

}  // namespace corvane::fakes
