#pragma once

#include <velk/velk_sdk.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "client/PhoneSession.h"
#include "client/velk/VelkTouchMapping.h"
#include "core/media/ScaledArgb.h"
#include "corvane/PhoneConfig.h"
#include "corvane/VideoFrame.h"

namespace corvane {

class VelksdkClient;

// The user data of every C callback of one session: the session, weakly, and
// the one lock held while an event or a frame is handled.
struct VelksdkCallbackContext {
  std::weak_ptr<VelksdkClient> client;
  std::mutex mutex;
};

// The stream-type-3 phone session over the cloud-rendering library's C interface.
// Driven on the SDK's signalling thread; events, frames and channel messages
// arrive on the library's threads.
class VelksdkClient : public PhoneSession, public std::enable_shared_from_this<VelksdkClient> {
 public:
  explicit VelksdkClient(const PhoneConfig& config);
  ~VelksdkClient() override;

  void initCallbackContext() override;
  void start(const std::string& token, const std::string& accessInfo, const std::string& a3,
             const std::string& a4, const std::string& a5, const std::string& a6,
             const std::string& a7) override;
  void stop() override;
  void startVideoCapture(int cameraId) override;
  void publishStream(int) override {}
  void stopVideoCapture() override;
  void unPublishStream(int) override {}
  void setVideoSink(VideoRenderSink* sink) override;
  void setSessionObserver(SessionObserver* observer) override;
  void sendMessage(const std::string& json, bool groupFlag) override;
  void sendUserMessage(const std::string& podId, const std::string& text) override;
  void startAudioCapture(int microphoneId) override;
  void stopAudioCapture() override;
  int getCameraCount() override;
  bool getCameraInfo(int index, std::string& name, std::string& id) override;
  int getMicrophoneCount() override;
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override;
  void pauseEventSync() override;
  void resumeEventSync() override;
  int getEngineType() const override { return 3; }
  VideoPoint mapTouchToVideo(const TouchPoint& point) const override;
  RemoteDisplayInfo getRemoteDisplayInfo() const override;
  void sendMultiTouchEvent(const std::string& key, int action, int x, int y, int width, int height) override;
  void startAudioCaptureByDeviceId(const std::string& deviceId) override;

  void updateVideoProfile();
  void applyGroupSyncList();
  void onMessage(const std::string& message);

  // The message sent on "android" once it is connected (also the tests' reference).
  static std::string streamConnectedMessage();

 private:
  struct TouchSlot {
    float x = 0;
    float y = 0;
    std::string pointerId;
    bool active = false;
  };

  // C callbacks.
  static void onSessionEvent(void* userData, VelkSessionEvent event, const char* data);
  static void onFrame(void* userData, VelkVideoFrameHandle frame);
  static void onAndroidConnected(void* userData, int port);
  static void onBroadcastConnected(void* userData, int port);
  static void onChannelError(void* userData, int port, const VelkErrorCode* code, const char* message);
  static void onChannelMessage(void* userData, int port, const uint8_t* data, size_t size);
  static std::shared_ptr<VelksdkClient> clientOf(void* userData);

  void handleEvent(int event, const std::string& data, bool traced);
  // An attempt that ends before the session exists is reported like a closed one.
  void reportStartFailure(const std::string& reason);
  void resetTouchSlots();
  static std::string closedPayload(const std::string& message, const std::string& requestId);
  void handleConnected();
  void handleClosed(const std::string& data, const std::string& requestId);
  void openChannels();
  // The closed session's request id.
  std::string closeChannels();
  // Closes and forgets both channel handles, each when set.
  void closeChannelHandles();
  void handleStats(const std::string& data, bool traced);
  void deliverFrame(VelkVideoFrameHandle frame);
  bool isTypeThreeMaster();
  void handleScreenRefresh(const std::string& data);
  VelkRemoteScreen remoteScreen() const;

  VelkClientHandle clientHandle_ = nullptr;
  VelkAndroidInstanceHandle androidInstance_ = nullptr;
  std::atomic<VelkSessionHandle> sessionHandle_{nullptr};
  VelkSessionObserver sessionObserver_{};
  VelkVideoFrameObserver frameObserver_{};
  VelkDataChannelObserver broadcastObserver_{};
  VelkDataChannelObserver androidObserver_{};
  std::atomic<VelkDataChannelHandle> broadcastChannel_{nullptr};
  std::atomic<VelkDataChannelHandle> androidChannel_{nullptr};
  std::atomic<bool> connected_{false};
  int32_t cameraIndex_ = -1;
  std::string activeCameraId_;
  std::optional<std::string> activeMicrophoneId_;
  std::map<int32_t, VelkCameraDeviceInfo> cameras_;
  bool camerasEnumerated_ = false;
  std::atomic<int32_t> remoteWidth_{0};
  std::atomic<int32_t> remoteHeight_{0};
  std::atomic<int32_t> remoteRotation_{0};
  std::atomic<int32_t> frameWidth_{0};
  std::atomic<int32_t> frameHeight_{0};
  PhoneConfig config_;
  std::mutex unavailableMutex_;  // the event callback and the signalling thread both read it
  std::unordered_set<std::string> unavailableInstances_;
  VideoRenderSink* sink_ = nullptr;              // guarded by the context mutex
  std::atomic<SessionObserver*> observer_{nullptr};  // written under the context mutex
  std::mutex touchMutex_;  // the signalling thread uses the slots; start and connect reset them
  TouchSlot touchSlots_[10];
  std::map<std::string, int32_t> touchSlotById_;
  std::shared_ptr<VelksdkCallbackContext> callbackContext_;
  std::shared_ptr<VideoFrame> argbFrame_;  // at the size the sink draws it
  ScaledArgb scaler_;
  std::atomic<int64_t> messageCount_{0};
  std::atomic<int64_t> nextMessageRecordMs_{0};
  std::atomic<int32_t> statsEventCount_{0};
  std::atomic<bool> firstFrameEntered_{false};
  bool firstFrameDelivered_ = false;
};

}  // namespace corvane
