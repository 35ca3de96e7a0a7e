// C entry points of a session's camera, microphone, playout and device lists,
// its observers and its data channels.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/c_observer_adapters.h"
#include "api/c_session_registry.h"
#include "api/frame_adapter.h"
#include "logger/log_utils.h"
#include "velk/velk_session.h"

using velksdk::AudioDeviceInfo;
using velksdk::CDataChannelObserver;
using velksdk::CppSessionObserverWrapper;
using velksdk::CppVideoFrameObserver2Wrapper;
using velksdk::CustomDataChannel;
using velksdk::HandleRegistry;
using velksdk::LockSession;
using velksdk::LogUtils;
using velksdk::VelkDataChannelWrapper;
using velksdk::VideoConfig;
using velksdk::VideoDeviceInfo;

namespace {

// The function-local static is built on first use, and C++ makes that step thread-safe. Create,
// send and close must all go through this one registry, because a handle issued by Register is
// looked up here again.
HandleRegistry<VelkDataChannelWrapper>& ChannelRegistry() {
  static HandleRegistry<VelkDataChannelWrapper> registry;
  return registry;
}

// Cuts the text to fit and ends it with a zero byte: with capacity 4, "camera" becomes "cam". The
// capacity must be at least 1, as 0 would wrap around in the subtraction. The cut counts bytes, so
// it can fall inside a multi-byte character.
void CopyText(char* target, size_t capacity, const std::string& text) {
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// Fills the wrapper completely before adding it to the registry, so no other thread can find it
// half set up. The wrapper then shares ownership of the channel and the adapter until
// velk_data_channel_close moves them out.
VelkDataChannelHandle Register(std::shared_ptr<CustomDataChannel> channel,
                               std::shared_ptr<CDataChannelObserver> adapter,
                               const VelkDataChannelObserver& observer) {
  auto wrapper = std::make_shared<VelkDataChannelWrapper>();
  wrapper->channel = std::move(channel);
  wrapper->observer = std::move(adapter);
  wrapper->c_observer = observer;
  return ChannelRegistry().Add<VelkDataChannelHandle>(std::move(wrapper));
}

}  // namespace

extern "C" {

VELK_API bool velk_session_enable_local_camera(VelkSessionHandle handle, bool enable) {
  // The local `session` used below comes from this macro; its second argument is what the function
  // returns when the handle yields no session.
  VELK_SESSION_OR_RETURN(handle, false);
  // Switching off reports true without a result from the session, so false can only mean a missing
  // session or a failed start.
  if (!enable) {
    session->DisableLocalCamera();
    return true;
  }
  // Fixed preset in the field order of VideoConfig: 640 by 480 pixels, 30 frames per second,
  // 1,000,000 bits per second. A caller who needs other values or a particular device uses the
  // variant with a config.
  return session->EnableLocalCamera(VideoConfig{640, 480, 30, 1000000, ""});
}

VELK_API bool velk_session_enable_local_camera_with_config(VelkSessionHandle handle,
                                                           const VelkVideoConfig* config) {
  if (!config) {
    LogUtils::e(__func__, "config is null");
    return false;
  }
  VELK_SESSION_OR_RETURN(handle, false);
  // A null device_id is replaced by empty text, because building a std::string from a null pointer
  // is undefined behaviour.
  return session->EnableLocalCamera(VideoConfig{config->width, config->height, config->max_fps,
                                                config->max_bitrate_bps,
                                                config->device_id ? config->device_id : ""});
}

VELK_API void velk_session_disable_local_camera(VelkSessionHandle handle) {
  // The second argument is left empty because the function returns void, so a caller gets no sign
  // that the handle was not resolved.
  VELK_SESSION_OR_RETURN(handle, );
  session->DisableLocalCamera();
}

VELK_API bool velk_session_is_local_camera_enabled(VelkSessionHandle handle) {
  VELK_SESSION_OR_RETURN(handle, false);
  return session->IsLocalCameraEnabled();
}

// Takes the bitrate before the frame rate, the reverse of their order in VideoConfig. Both are
// plain ints, so swapped arguments would compile unnoticed.
VELK_API bool velk_session_local_camera_config(VelkSessionHandle handle, int max_bitrate_bps,
                                               int max_fps) {
  VELK_SESSION_OR_RETURN(handle, false);
  return session->ApplyVideoEncoderConfig(max_bitrate_bps, max_fps);
}

// Counts a list fetched for this call alone. The device getter fetches its own, so a device
// plugged in or removed between the two calls can shift the indexes or make the last one invalid.
VELK_API int velk_session_get_camera_device_count(VelkSessionHandle handle) {
  VELK_SESSION_OR_RETURN(handle, 0);
  return static_cast<int>(session->GetAvailableCameraDevices().size());
}

// Fills the caller's struct from one entry of a freshly fetched list. On each path that returns
// false the struct is left as it was.
VELK_API bool velk_session_get_camera_device(VelkSessionHandle handle, int index,
                                             VelkCameraDeviceInfo* info) {
  if (!info) {
    LogUtils::e(__func__, "info is null");
    return false;
  }
  VELK_SESSION_OR_RETURN(handle, false);
  const auto devices = session->GetAvailableCameraDevices();
  // With two devices, 0 and 1 pass while -1 and 2 are refused; an empty list refuses every index.
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) {
    LogUtils::e(__func__, "invalid device index: " + std::to_string(index) +
                              " total:" + std::to_string(devices.size()));
    return false;
  }
  // Clearing comes after the last check and before the copies, so unused capability slots and the
  // bytes behind short texts read as zero.
  std::memset(info, 0, sizeof(*info));
  const VideoDeviceInfo& device = devices[index];
  CopyText(info->name, sizeof(info->name), device.name);
  CopyText(info->id, sizeof(info->id), device.id);
  // At most 16 capabilities are handed over and the rest are dropped. A camera with 20 gives 16
  // entries and a capability_count of 16, one with 3 gives 3.
  const size_t count = std::min<size_t>(device.capabilities.size(), 16);
  for (size_t i = 0; i < count; ++i) {
    info->capabilities[i].width = device.capabilities[i].width;
    info->capabilities[i].height = device.capabilities[i].height;
  }
  info->capability_count = static_cast<int32_t>(count);
  return true;
}

// Follows the same pattern as the camera switch: turning off returns true, turning on returns the
// session's own result.
VELK_API bool velk_session_enable_local_microphone(VelkSessionHandle handle, bool enable) {
  VELK_SESSION_OR_RETURN(handle, false);
  if (!enable) {
    session->DisableLocalMicrophone();
    return true;
  }
  return session->EnableLocalMicrophone();
}

VELK_API bool velk_session_enable_microphone_with_config(VelkSessionHandle handle,
                                                         const VelkMicrophoneConfig* config) {
  if (!config) {
    LogUtils::e(__func__, "config is null");
    return false;
  }
  VELK_SESSION_OR_RETURN(handle, false);
  // The id sits in a fixed-size array that may be filled to its last byte without a terminator.
  // strnlen stops at the array's end, where a plain string construction would read on.
  const std::string device(config->device_id, strnlen(config->device_id, sizeof(config->device_id)));
  return session->EnableLocalMicrophoneWithConfig(device);
}

VELK_API bool velk_session_is_local_microphone_enabled(VelkSessionHandle handle) {
  VELK_SESSION_OR_RETURN(handle, false);
  return session->IsLocalMicrophoneEnabled();
}

VELK_API bool velk_session_set_remote_audio_playback_enabled(VelkSessionHandle handle,
                                                             bool enabled) {
  VELK_SESSION_OR_RETURN(handle, false);
  return session->SetRemoteAudioPlaybackEnabled(enabled);
}

VELK_API bool velk_session_is_remote_audio_playback_enabled(VelkSessionHandle handle) {
  VELK_SESSION_OR_RETURN(handle, false);
  return session->IsRemoteAudioPlaybackEnabled();
}

VELK_API int velk_session_get_microphone_device_count(VelkSessionHandle handle) {
  VELK_SESSION_OR_RETURN(handle, 0);
  return static_cast<int>(session->GetAvailableMicrophoneDevices().size());
}

// Works like velk_session_get_camera_device, with its own fresh list and an untouched struct on
// failure, but copies only name and id.
VELK_API bool velk_session_get_microphone_device(VelkSessionHandle handle, int index,
                                                 VelkMicrophoneDeviceInfo* info) {
  if (!info) {
    LogUtils::e(__func__, "info is null");
    return false;
  }
  VELK_SESSION_OR_RETURN(handle, false);
  const auto devices = session->GetAvailableMicrophoneDevices();
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) {
    LogUtils::e(__func__, "invalid device index: " + std::to_string(index) +
                              " total:" + std::to_string(devices.size()));
    return false;
  }
  std::memset(info, 0, sizeof(*info));
  CopyText(info->name, sizeof(info->name), devices[index].name);
  CopyText(info->id, sizeof(info->id), devices[index].id);
  return true;
}

// A null observer hands the session a null pointer instead of a wrapper, which avoids
// dereferencing the missing struct.
VELK_API void velk_session_set_observer(VelkSessionHandle handle,
                                        const VelkSessionObserver* observer) {
  VELK_SESSION_OR_RETURN(handle, );
  session->SetObserver(observer ? std::make_shared<CppSessionObserverWrapper>(*observer) : nullptr);
}

VELK_API void velk_session_set_video_frame_observer(VelkSessionHandle handle,
                                                    const VelkVideoFrameObserver* observer) {
  VELK_SESSION_OR_RETURN(handle, );
  session->SetRemoteVideoFrameObserver(
      observer ? std::make_shared<CppVideoFrameObserver2Wrapper>(*observer) : nullptr);
}

// Returns string literals, which stay valid for the life of the library and must not be freed by
// the caller.
VELK_API const char* velk_session_event_to_string(int event) {
  // The position in this table is the event number, so the order must not change: 0 is
  // STATE_INITED, 12 is TOKEN_EXPIRED.
  static const char* const kNames[] = {
      "STATE_INITED",        "STATE_CONNECTED",        "STATE_CLOSED",
      "CLIENT_STATS",        "SCREEN_CONFIG_CHANGE",   "REQUEST_STREAMING_STATUS",
      "HIT_INPUT",           "CAMERA_STATUS",          "TRANSMISSION_MESSAGE",
      "SYSTEM_USAGE",        "CLIPBOARD_EVENT",        "NOTIFICATION_EVENT",
      "TOKEN_EXPIRED",       "IME_STATUS_CHANGE",      "REMOTE_DESKTOP_INFO",
      "RECONNECTING",        "STREAMING_DISCONNECT",   "STREAMING_SWITCH_COMPLETED",
      "SERVER_STREAMING_STARTED", "UNKNOWN_EVENT",     "SERVER_MESSAGE",
  };
  // The table has 21 names, so 20 is the last valid index and must be raised along with each name
  // appended. An event of 21 or -1 gets the same text as entry 19.
  if (event < 0 || event > 20) return "UNKNOWN_EVENT";
  return kNames[event];
}

VELK_API VelkDataChannelHandle velk_session_create_data_channel(
    VelkSessionHandle handle, int port, const VelkDataChannelObserver* observer, const char* type) {
  VELK_SESSION_OR_RETURN(handle, nullptr);
  // The struct is copied once and used for both the adapter and the wrapper. A null observer
  // becomes a value-initialised struct, so a channel can be created without callbacks.
  const VelkDataChannelObserver copy = observer ? *observer : VelkDataChannelObserver{};
  auto adapter = std::make_shared<CDataChannelObserver>(copy);
  // The adapter has to exist first because the session receives it while creating the channel. The
  // handle follows only after Register has stored both.
  auto channel = session->CreateCustomDataChannel(port, adapter, type);
  // Nothing has been registered at this point, so a failure leaves no handle to close.
  if (!channel) {
    LogUtils::e(__func__, "CreateCustomDataChannel failed, port: " + std::to_string(port));
    return nullptr;
  }
  return Register(std::move(channel), std::move(adapter), copy);
}

VELK_API VelkDataChannelHandle velk_session_create_data_channel_with_label(
    VelkSessionHandle handle, const char* label, const VelkDataChannelObserver* observer) {
  // The null test must come first, since the second test reads the first character. An empty label
  // is refused before the session is looked up.
  if (!label || !*label) {
    LogUtils::e(__func__, "label is null or empty");
    return nullptr;
  }
  VELK_SESSION_OR_RETURN(handle, nullptr);
  const VelkDataChannelObserver copy = observer ? *observer : VelkDataChannelObserver{};
  auto adapter = std::make_shared<CDataChannelObserver>(copy);
  auto channel = session->CreateDataChannelWithLabel(label, adapter);
  if (!channel) {
    LogUtils::e(__func__, std::string("CreateDataChannelWithLabel failed, label: ") + label);
    return nullptr;
  }
  return Register(std::move(channel), std::move(adapter), copy);
}

// Looks the handle up, takes a reference to the channel under the wrapper's mutex, and sends after
// releasing it. An unknown handle and a closed channel both give VELK_DATA_CHANNEL_CLOSED, while a
// refused send gives VELK_DATA_CHANNEL_ERROR.
VELK_API VelkErrorCode velk_data_channel_send(VelkDataChannelHandle channel, const uint8_t* data,
                                              size_t size) {
  if (!channel || !data || size == 0) {
    LogUtils::e(__func__, "invalid params size:" + std::to_string(size));
    return VELK_INVALID_PARAMETER;
  }
  // The registry reference keeps the wrapper alive across a close on another thread.
  auto wrapper = ChannelRegistry().Find(channel);
  std::shared_ptr<CustomDataChannel> target;
  if (wrapper) {
    std::lock_guard<std::mutex> lock(wrapper->mutex);
    // Close may have emptied this pointer between the lookup and the lock, hence the check of
    // target below. The copy keeps the channel object alive through Send even if a close moves the
    // wrapper's own pointer out meanwhile.
    target = wrapper->channel;
  }
  if (!target) {
    LogUtils::e(__func__, "channel is closed");
    return VELK_DATA_CHANNEL_CLOSED;
  }
  return target->Send(data, size) ? VELK_SUCCESS : VELK_DATA_CHANNEL_ERROR;
}

VELK_API void velk_data_channel_close(VelkDataChannelHandle channel) {
  if (!channel) {
    LogUtils::e(__func__, "channel is null");
    return;
  }
  // Taking the entry out of the registry comes first, so later sends no longer find the handle and
  // a repeated close ends at the warning below.
  auto wrapper = ChannelRegistry().Remove(channel);
  if (!wrapper) {
    LogUtils::w(__func__, "channel already closed or invalid");
    return;
  }
  std::shared_ptr<CustomDataChannel> target;
  std::shared_ptr<CDataChannelObserver> adapter;
  {
    // Waits for a send that is just copying the channel pointer. Afterwards the wrapper is empty,
    // so a send that found it earlier sees a null channel.
    std::lock_guard<std::mutex> lock(wrapper->mutex);
    target = std::move(wrapper->channel);
    adapter = std::move(wrapper->observer);
    wrapper->c_observer = VelkDataChannelObserver{};
  }
  // Close runs without the mutex, so a slow close does not block a send waiting on the same
  // wrapper. The local adapter reference lasts until the function returns and thus outlives this
  // call.
  if (target) target->Close();
}

}  // extern "C"
