/*
 * Declares the abstract session interface, its event numbers and the observer that receives them.
 * A caller goes through Init(), one of the access or start operations and then the input, media
 * and channel operations, while progress comes back as events with a text payload. Since callers
 * depend on the position of each virtual method, the order of declarations is part of the
 * contract.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/datachannel/custom_data_channel.h"
#include "core/datachannel/input_types.h"
#include "core/media/video_frame_observer.h"
#include "core/session/media_types.h"

namespace velksdk {

// The public session: every operation is marshalled onto the session's worker
// thread. The slot order is fixed: the C interface calls through it.
class Session {
 public:
  // The numbers serve as indexes into kEventNames and reach observers as they are, so inserting a
  // value in the middle renumbers those after it and needs the same insertion in the table.
  enum Event {
    STATE_INITED = 0,
    STATE_CONNECTED,
    STATE_CLOSED,
    KEYBOARD_CAPSLOCK,
    CLIENT_STATS,
    GAME_START_COMPLETE,
    ARCHIVE_LOAD_STATUS,
    ARCHIVE_SAVE_STATUS,
    INPUT_STATUS_CHANGED,
    REMOTE_DESKTOP_INFO,
    SCREEN_CONFIG_CHANGE,
    CURSOR_IMAGE_INFO,
    CURSOR_STATE_CHANGE,
    REQUEST_STREAMING_STATUS,
    HIT_INPUT,
    IME_STATUS_CHANGE,
    CAMERA_STATUS,
    TRANSMISSION_MESSAGE,
    SYSTEM_USAGE,
    CLIPBOARD_EVENT,
    NOTIFICATION_EVENT,
    TOKEN_EXPIRED,
    RECONNECTING,
    STREAMING_DISCONNECT,
    STREAMING_SWITCH_COMPLETED,
    SERVER_STREAMING_STARTED,
    PROBE_BETTER_NODE_FOUND,
    PROBE_AUTO_SWITCHED,
    PROBE_SWITCH_COMPLETED,
    PROBE_SWITCH_FAILED,
    // The event count is derived from this entry, so it has to stay the last one; an event placed
    // after it would fall outside the table.
    SERVER_MESSAGE,
  
  };
  // The highest value is 30, which makes 31 events.
  static constexpr int kEventCount = SERVER_MESSAGE + 1;

  // Called on the session's worker thread; data is valid during the call only.
  class Observer {
   public:
    virtual ~Observer() = default;
    // The payload has to be copied if it is needed after the callback returns.
    virtual void onEvent(Event event, const char* data) = 0;
    // The variant for events that concern one instance; the id comes as an additional argument.
    virtual void onInstanceEvent(const char* instanceId, Event event, const char* data) = 0;
  };

  // "UNKNOWN_EVENT" outside the table.
  static const char* EventToString(int event);

  virtual void Init() = 0;
  // The text is a server session description; the implementation rejects null and copies the rest
  // before returning.
  virtual void Start(const char* serverSession) = 0;
  virtual void Access(const char** instanceIds, int length) = 0;
  virtual void AccessGroupControl(const char** instanceIds, int length) = 0;
  virtual void AccessMultiStream(const char** instanceIds, int length) = 0;
  virtual void AccessMultiStream(const char** instanceIds, int length,
                                 const std::vector<std::string>& defaultStreamingInstanceIds) = 0;
  virtual void JoinGroup(const char** instanceIds, int length) = 0;
  virtual void SetMaster(const char* instanceId, bool on) = 0;
  virtual void SetSyncList(const char** instanceIds, int length) = 0;
  virtual void SwitchStreamingInstances(const std::vector<std::string>& streamingInstanceIds) = 0;
  virtual void PauseStreaming(const std::string& mediaType,
                              const std::vector<std::string>& instanceIds) = 0;
  virtual void ResumeStreaming(const std::string& mediaType,
                               const std::vector<std::string>& instanceIds) = 0;
  // Null detaches the current observer.
  virtual void SetObserver(std::shared_ptr<Observer> observer) = 0;
  virtual void SetRemoteVideoProfile(int fps, int minBitrate, int maxBitrate, int videoWidth,
                                     int videoHeight,
                                     const std::vector<std::string>& instanceIds) = 0;
  virtual void SetRemoteDesktopResolution(int width, int height) = 0;
  virtual void SetRemoteVideoFrameObserver(std::shared_ptr<VideoFrameObserver> observer) = 0;
  virtual void RestartCloudApp() = 0;
  virtual void PasteText(const char* text) = 0;
  virtual void SwitchIme(const char* ime) = 0;
  virtual void SwitchCamera(const char* status) = 0;
  virtual void SwitchMic(const char* status) = 0;
  virtual void InputText(const char* content, const char* mode) = 0;
  // Waits for the worker thread, and gives null if the request could not be run there.
  virtual std::shared_ptr<CustomDataChannel> CreateCustomDataChannel(
      int port, std::shared_ptr<CustomDataChannel::Observer> observer, const char* type) = 0;
  virtual std::shared_ptr<CustomDataChannel> CreateDataChannelWithLabel(
      const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer) = 0;
  virtual Keyboard* GetKeyboard() = 0;
  virtual Mouse* GetMouse() = 0;
  virtual Gamepad* GetGamepad() = 0;
  virtual TouchScreen* GetTouchScreen() = 0;
  // False covers both a refusal and a session that could not run the request.
  virtual bool EnableLocalCamera(const VideoConfig& config) = 0;
  virtual void DisableLocalCamera() = 0;
  virtual bool IsLocalCameraEnabled() const = 0;
  virtual bool EnableLocalMicrophone() = 0;
  virtual void DisableLocalMicrophone() = 0;
  virtual bool IsLocalMicrophoneEnabled() const = 0;
  virtual bool SetRemoteAudioPlaybackEnabled(bool enabled) = 0;
  virtual bool IsRemoteAudioPlaybackEnabled() const = 0;
  virtual bool ApplyVideoEncoderConfig(int maxBitrateBps, int maxFramerate) = 0;
  virtual std::vector<VideoDeviceInfo> GetAvailableCameraDevices() = 0;
  virtual std::vector<AudioDeviceInfo> GetAvailableMicrophoneDevices() = 0;
  virtual bool EnableLocalMicrophoneWithConfig(const std::string& deviceId) = 0;
  virtual void ConfirmProbeSwitch() = 0;
  virtual void DismissProbeSwitch() = 0;
  // The destructor takes its place in the slot order like any other virtual method. Moving it to
  // the usual spot at the top would shift the slots of everything declared before it.
  virtual ~Session() = default;
  // Empty when the session has no core to ask.
  virtual std::string GetRequestId() const = 0;
};

// The extern matters: a const object at namespace scope has internal linkage by default, so the
// definition must see this declaration to be visible elsewhere.
extern const char* const kEventNames[Session::kEventCount];

// "UNKNOWN_EVENT" outside the table.
const char* EventName(int event);

}  // namespace velksdk
