/*
 * Declares the session that joins three roles in one object: the phone client drives it as a
 * PhoneSession, while the engine and the room report to it through their observer interfaces.
 * Calls from the client go down to engine_ and room_, and events come up through the on... methods
 * to observer_. RoomTokenUpdate is a separate base, so the client can find the token renewal by
 * dynamic_cast. Sink and observer are borrowed pointers, which stop clears.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "bytertc/BytertcRoomEngine.h"
#include "bytertc/BytertcVideoEngine.h"
#include "bytertc/RoomEngineObserver.h"
#include "bytertc/VideoEngineObserver.h"
#include "client/PhoneSession.h"
#include "client/SessionHooks.h"
#include "client/bytertc/PhoneRoomMessages.h"
#include "corvane/PhoneConfig.h"

namespace corvane {

// The stream-type-1 session: one room of a borrowed engine, the phone (the
// room member whose user id is the device code) subscribed once it
// publishes, and its messages turned into observer calls.
class BytertcClient : public PhoneSession,
                      public VideoEngineObserver,
                      public RoomEngineObserver,
                      public RoomTokenUpdate,
                      public std::enable_shared_from_this<BytertcClient> {
 public:
  // Only copies the configuration and records the object; engine and room are obtained in start.
  explicit BytertcClient(const PhoneConfig& config);
  ~BytertcClient() override;

  // The way to make a session: start needs shared ownership, and an object on the stack or in a
  // unique_ptr would make shared_from_this throw std::bad_weak_ptr.
  static std::shared_ptr<PhoneSession> create(const PhoneConfig& config);

  void start(const std::string& appId, const std::string& roomCode, const std::string& roomToken,
             const std::string& userId, const std::string&, const std::string&, const std::string&) override;
  void stop() override;
  void startVideoCapture(int cameraId) override;
  void publishStream(int kind) override;
  void stopVideoCapture() override;
  void unPublishStream(int kind) override;
  void setVideoSink(VideoRenderSink* sink) override;
  void setSessionObserver(SessionObserver* observer) override;
  void sendMessage(const std::string& json, bool toGroupMember) override;
  void sendUserMessage(const std::string& a, const std::string& b) override;
  void startAudioCapture(int microphoneId) override;
  void stopAudioCapture() override;
  int getCameraCount() override;
  bool getCameraInfo(int index, std::string& name, std::string& id) override;
  int getMicrophoneCount() override;
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override;
  void pauseEventSync() override;
  void resumeEventSync() override;
  // The same number under which the session factory registers this back-end.
  int getEngineType() const override { return 1; }
  VideoPoint mapTouchToVideo(const TouchPoint& point) const override;
  RemoteDisplayInfo getRemoteDisplayInfo() const override;
  // Does nothing here: multi-touch input given to this method is not sent.
  void sendMultiTouchEvent(const std::string&, int, int, int, int, int) override {}
  void startAudioCaptureByDeviceId(const std::string& deviceId) override;

  // Reaches the room of the current start without leaving or joining again.
  void updateToken(const std::string& token) override;

  // Video engine events.
  void onFirstRemoteVideoFrameDecoded(bytertc::RemoteStreamKey key, const bytertc::VideoFrameInfo& info) override;
  void onFirstPublicStreamVideoFrameDecoded(std::string streamId, int width, int height) override;
  // Left empty on purpose, since the subscribed phone's picture is announced by
  // onFirstRemoteVideoFrameDecoded.
  void onFirstPublicStreamFrameReceived(std::string) override {}

  // Room events.
  void onUserJoined(const std::string& uid) override;
  void onUserLeave(const std::string& uid) override;
  void onRoomMessage(const std::string& uid, const std::string& message) override;
  void onUserMessage(const std::string& uid, const std::string& message) override;
  void onUserPublishStream(const std::string& uid) override;
  void onNetworkQuality(const std::string& json) override;
  void onVideoCaptureResult(int code, const std::string& message) override;
  void onAudioCaptureResult(int code, const std::string& message) override;
  void onRoomError(int code) override;
  void onTokenWillExpire() override;
  void onUserStreamState(const std::string& uid, int state) override;

 private:
  // Defined in the .cpp file, which is enough because the calls to this private template are all
  // there.
  template <class F>
  void toObserver(F&& call);

  // Constant after construction, so callbacks can compare padCode without taking mutex_.
  const PhoneConfig config_;
  std::string roomId_;
  std::string userId_;
  // Set by start and kept after stop, so the capture methods test it for null only to cover the
  // time before the first start.
  std::shared_ptr<BytertcVideoEngine> engine_;
  std::shared_ptr<BytertcRoomEngine> room_;
  // Mutable because the const methods mapTouchToVideo and getRemoteDisplayInfo lock it as well.
  mutable std::mutex mutex_;  // observer, render sink, geometry, room
  VideoRenderSink* renderSink_ = nullptr;
  SessionObserver* observer_ = nullptr;
  // Written by the phone's screen messages and read when touches are mapped; a restart does not
  // reset it.
  PhoneScreenGeometry geometry_;
  // The phone's picture has been shown since start; before it the window
  // shows its own connecting state.
  std::atomic<bool> pictureShown_{false};
};

}  // namespace corvane
