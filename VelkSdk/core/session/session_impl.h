/*
 * Declares the concrete session, which implements the session interface and the four input
 * interfaces in one object. Callers hold it by shared_ptr, set the collaborators they need and
 * call Init(), which starts the worker thread and has it build the core. The members split along
 * that line: configuration, weak references and the thread handle are managed by the calling side,
 * while the core belongs to the worker. Collaborators and observers are referenced weakly, so the
 * session object itself does not extend their lifetime.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/network/websocket_client.h"
#include "core/session/session_event.h"
#include "core/session/velk_session_config.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// Forward declarations are enough here, because these types are only named through smart pointers
// and references. The session core's header stays out of every file that includes this one.
class AccessInfoManager;
class SessionCore;
namespace probe {
class GlobalProbeManager;
}

// The public session object. Every operation checks and logs on the caller's
// thread and hands the rest to the session core on the session's worker thread
// ("VelkWorker_<id>"); results wait for that thread, in place when already on it.
class SessionImpl : public SessionComponentBase,
                    public Session,
                    public Keyboard,
                    public Mouse,
                    public Gamepad,
                    public TouchScreen,
                    public std::enable_shared_from_this<SessionImpl> {
 public:
  // Leaves config_ empty and starts nothing; the worker thread and the core appear with Init().
  explicit SessionImpl(const std::string& sessionId);
  // Takes its own copy of the user id text, so the caller may release the string afterwards.
  SessionImpl(const std::string& sessionId, const VelkSessionConfig& config);
  // Waits for the core to be torn down on the worker thread, unless it is already running there.
  ~SessionImpl() override;

  void SetAccessInfoManager(const std::shared_ptr<AccessInfoManager>& manager);
  // Has to be called before Init(), which locks the reference once and hands the result to the
  // core. A later change is not passed on until Init() runs again.
  void SetWebSocketClient(std::weak_ptr<WebSocketClient> client);
  // Returns once every task queued before the call has run.
  void DrainWorkerThread();
  // Hands the probe configuration to the core.
  void SetProbeConfig(bool enable, const std::string& domain,
                      std::weak_ptr<probe::GlobalProbeManager> manager = {});
  // On the "cloud_device" channel, for the phone operations.
  void RequestStream(const char* instanceId, bool open, const char* level) const;
  void SendTransMessage(const char* packageName, const char* message) const;
  // The reference is valid for the lifetime of the session.
  const std::string& SessionId() const { return session_id_; }

  // Session
  void Init() override;
  // Null is logged and ignored.
  void Start(const char* serverSession) override;
  void Access(const char** instanceIds, int length) override;
  void AccessGroupControl(const char** instanceIds, int length) override;
  void AccessMultiStream(const char** instanceIds, int length) override;
  void AccessMultiStream(const char** instanceIds, int length,
                         const std::vector<std::string>& defaultStreamingInstanceIds) override;
  void JoinGroup(const char** instanceIds, int length) override;
  void SetMaster(const char* instanceId, bool on) override;
  void SetSyncList(const char** instanceIds, int length) override;
  void SwitchStreamingInstances(const std::vector<std::string>& streamingInstanceIds) override;
  void PauseStreaming(const std::string& mediaType,
                      const std::vector<std::string>& instanceIds) override;
  void ResumeStreaming(const std::string& mediaType,
                       const std::vector<std::string>& instanceIds) override;
  // Passing null deactivates the current adapter immediately; the core lets go of it in a later
  // task.
  void SetObserver(std::shared_ptr<Observer> observer) override;
  void SetRemoteVideoProfile(int fps, int minBitrate, int maxBitrate, int videoWidth,
                             int videoHeight, const std::vector<std::string>& instanceIds) override;
  void SetRemoteDesktopResolution(int width, int height) override;
  void SetRemoteVideoFrameObserver(std::shared_ptr<VideoFrameObserver> observer) override;
  void RestartCloudApp() override;
  void PasteText(const char* text) override;
  void SwitchIme(const char* ime) override;
  void SwitchCamera(const char* status) override;
  void SwitchMic(const char* status) override;
  void InputText(const char* content, const char* mode) override;
  // Blocks until the core has answered. A null type is treated as an empty one, and null is
  // returned when the core could not run the request.
  std::shared_ptr<CustomDataChannel> CreateCustomDataChannel(
      int port, std::shared_ptr<CustomDataChannel::Observer> observer, const char* type) override;
  std::shared_ptr<CustomDataChannel> CreateDataChannelWithLabel(
      const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer) override;
  Keyboard* GetKeyboard() override;
  Mouse* GetMouse() override;
  Gamepad* GetGamepad() override;
  TouchScreen* GetTouchScreen() override;
  // The media operations that return a value block the caller until the worker gets to them, so a
  // slow task on that thread delays them as well.
  bool EnableLocalCamera(const VideoConfig& config) override;
  // Returns before the camera has been disabled, in contrast to EnableLocalCamera().
  void DisableLocalCamera() override;
  bool IsLocalCameraEnabled() const override;
  bool EnableLocalMicrophone() override;
  void DisableLocalMicrophone() override;
  bool IsLocalMicrophoneEnabled() const override;
  bool SetRemoteAudioPlaybackEnabled(bool enabled) override;
  bool IsRemoteAudioPlaybackEnabled() const override;
  bool ApplyVideoEncoderConfig(int maxBitrateBps, int maxFramerate) override;
  std::vector<VideoDeviceInfo> GetAvailableCameraDevices() override;
  std::vector<AudioDeviceInfo> GetAvailableMicrophoneDevices() override;
  bool EnableLocalMicrophoneWithConfig(const std::string& deviceId) override;
  void ConfirmProbeSwitch() override;
  void DismissProbeSwitch() override;
  // Blocks like the other queries, even though it only reads a string, because the core may be
  // touched on its worker thread only.
  std::string GetRequestId() const override;

  // Keyboard
  void OnKeyboard(int key, bool down) const override;
  void OnKeyboard(int key, bool down, bool left) const override;
  void CheckKeyboardCapsLock() const override;
  void ResetKeyboardCapsLock() const override;
  void ResetKeyboard() const override;
  // Mouse
  void SetMouseCursorStyle(const CursorStyle& style) const override;
  void OnMouseKey(const MouseKeyType& button, bool down) const override;
  void OnMouseScroll(float delta) const override;
  void OnMouseScrollEx(float delta, int x, int y, int width, int height) const override;
  void OnMouseMoveTo(int x, int y) const override;
  void OnMouseDeltaMove(int dx, int dy) const override;
  void OnMouseHorizontalScroll(float delta) const override;
  void OnMouseHorizontalScrollEx(float delta, int x, int y, int width, int height) const override;
  // Gamepad
  void ConnectGamepad() const override;
  void DisconnectGamepad() const override;
  void OnGamepadKey(int key, bool down) const override;
  void OnGamepadStick(const Gamepad::KeyType& control, int x, int y) const override;
  void OnGamepadTrigger(const Gamepad::KeyType& control, int value, bool down) const override;
  // TouchScreen
  void Touch(float x, float y, int eventType, int width, int height,
             int64_t timestamp) const override;
  void TouchEx(float x, float y, int eventType, int fingerId, int width, int height,
               int64_t timestamp, float orientation, float pressure, float size, float toolMajor,
               float toolMinor, float touchMajor, float touchMinor) const override;

 private:
  void AccessInternal(const char** instanceIds, int length, int accessType,
                      const std::vector<std::string>& defaultStreamingInstanceIds);
  // Posts a task on the core; nothing without a worker thread.
  void PostToCore(rtc::Location where, std::function<void(SessionCore&)> task) const;
  // Runs a task on the core and waits for it; false when it could not run.
  bool WaitOnCore(rtc::Location where, const std::function<void(SessionCore&)>& task) const;
  // SendKm() and SendAck() take the message by value so that it can be moved into the posted task.
  // They give no result: with no worker thread or no core, the message is dropped.
  void SendKm(rtc::Location where, std::string message) const;
  void SendAck(rtc::Location where, std::string message) const;

  std::weak_ptr<AccessInfoManager> access_info_manager_;
  // Assigned by the task that Init() posts, so it is null for a while after Init() returns. Tasks
  // have to test it before use.
  std::shared_ptr<SessionCore> core_;
  // Empty when the session was made from an id alone; the core receives the optional as it is.
  std::optional<VelkSessionConfig> config_;
  std::string user_id_;  // owns the text config_->user_id points to
  // Locked in Init(); an expired or unset reference gives the core a null client.
  std::weak_ptr<WebSocketClient> websocket_client_;
  // Kept only to reach the adapter for deactivation; the owning pointer is handed to the core.
  std::weak_ptr<Observer> observer_;
  // Serves the same purpose as observer_, for the receiver of video frames.
  std::weak_ptr<VideoFrameObserver> frame_observer_;
  // Empty until Init() fills it. Passed along with every task that captures this, because such a
  // task does not own the session.
  std::weak_ptr<SessionImpl> weak_self_;
  // Null before Init() and again when the thread fails to start; PostToCore() then does nothing.
  // The core keeps a raw pointer to this thread, so the core must be gone before the thread is
  // released.
  std::unique_ptr<rtc::TaskThread> worker_thread_;
};

// The ids with the default streaming ids moved to the front in their order;
// defaults that match no unused id are returned as ignored.
struct DefaultStreamingOrder {
  // With ids a, b, c and the defaults c, x, c this holds c, a, b.
  std::vector<std::string> ordered;
  // In the same example this holds x and the second c, whose id was already used by the first.
  std::vector<std::string> ignored;
};
DefaultStreamingOrder BuildDefaultStreamingOrder(const std::vector<std::string>& instanceIds,
                                                 const std::vector<std::string>& defaults);

}  // namespace velksdk
