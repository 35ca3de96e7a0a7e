/*
 * Finds the local cameras and microphones through the library session and switches their capture
 * on and off. Camera lookups go through a cached list that is filled on first need, while
 * microphones are queried afresh each time. Both start paths skip a device that is already active,
 * stop the previous one before enabling the next, and remember the new one only if the library
 * accepts it.
 */
#include <cstring>

#include "client/velk/VelksdkClient.h"
#include "core/engine/Log.h"
#include "corvane/Diagnostics.h"

namespace corvane {

namespace {
// Diagnostics records take plain integers, so a handle is logged by its address; a null session
// normally shows as 0.
uint64_t HandleValue(const void* handle) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)); }
}  // namespace

// Rebuilds the cache on every call. Without a session it is left empty and marked as not
// enumerated, so a later lookup tries again.
int VelksdkClient::getCameraCount() {
  cameras_.clear();
  VelkSessionHandle session = sessionHandle_;
  camerasEnumerated_ = session != nullptr;
  if (!session) return 0;
  const int count = velk_session_get_camera_device_count(session);
  for (int index = 0; index < count; ++index) {
    VelkCameraDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    // A device that cannot be read is left out but still counted: if index 1 of 3 fails, the cache
    // holds 0 and 2 and the method returns 3. Callers must expect getCameraInfo to fail for some
    // indexes.
    if (velk_session_get_camera_device(session, index, &info)) cameras_[index] = info;
  }
  debug("getCameraCount {}", count);
  return count;
}

bool VelksdkClient::getCameraInfo(int index, std::string& name, std::string& id) {
  if (!sessionHandle_) {
    debug("VelksdkClient::getCameraInfo false");
    return false;
  }
  if (!camerasEnumerated_) getCameraCount();
  auto found = cameras_.find(index);
  if (found == cameras_.end()) return false;
  name = found->second.name;
  id = found->second.id;
  debug("VelksdkClient::getCameraInfo true {} {}", name, id);
  return true;
}

void VelksdkClient::startVideoCapture(int cameraId) {
  VelkSessionHandle session = sessionHandle_;
  diagnostics::record("velk_camera_request", this, static_cast<uint64_t>(cameraId), HandleValue(session));
  if (!session) {
    diagnostics::record("velk_camera_no_session", this, static_cast<uint64_t>(cameraId), 0);
    warn("VelksdkClient::startVideoCapture: no session, cameraId={}\n", cameraId);
    return;
  }
  if (!camerasEnumerated_) getCameraCount();
  auto found = cameras_.find(cameraId);
  // An entry with an empty device id is refused like an unknown index, because the id is what
  // selects the camera below.
  if (found == cameras_.end() || found->second.id[0] == '\0') {
    diagnostics::record("velk_camera_bad_index", this, static_cast<uint64_t>(cameraId), cameras_.size());
    warn("VelksdkClient::startVideoCapture: no enumerated device for index={}\n", cameraId);
    return;
  }
  // The copy must outlive the enable call, since the profile holds only a pointer to its
  // characters.
  const std::string deviceId = found->second.id;
  // The same device may be listed under a new index after a fresh enumeration. Capture keeps
  // running and only the index is updated.
  if (cameraIndex_ >= 0 && activeCameraId_ == deviceId) {
    cameraIndex_ = cameraId;
    diagnostics::record("velk_camera_same", this, static_cast<uint64_t>(cameraId), 0);
    return;
  }
  VelkVideoConfig profile{640, 480, 30, 2000000, deviceId.c_str()};
  info("VelksdkClient::startVideoCapture: index={} name={} device={} {}x{} fps={} bitrate={}", cameraId,
       found->second.name, deviceId, profile.width, profile.height, profile.max_fps, profile.max_bitrate_bps);
  // This resets the index to -1, so if enabling fails below, no camera counts as active and a
  // retry is not mistaken for the same device.
  stopVideoCapture();
  diagnostics::record("velk_camera_enable_begin", this, static_cast<uint64_t>(cameraId), HandleValue(session));
  const bool ok = velk_session_enable_local_camera_with_config(session, &profile);
  diagnostics::record("velk_camera_enable_return", this, static_cast<uint64_t>(cameraId), ok ? 1 : 0);
  if (ok) {
    cameraIndex_ = cameraId;
    activeCameraId_ = deviceId;
    info("VelksdkClient::startVideoCapture: enable_local_camera_with_config returned true (index={})\n", cameraId);
  } else {
    error("VelksdkClient::startVideoCapture: velk_session_enable_local_camera_with_config returned false (index={})\n",
          cameraId);
  }
}

void VelksdkClient::stopVideoCapture() {
  VelkSessionHandle session = sessionHandle_;
  if (!session || cameraIndex_ < 0) {
    // Widening through a signed type makes an index of -1 appear in the record as the largest
    // 64-bit value.
    diagnostics::record("velk_camera_stop_skip", this, static_cast<uint64_t>(static_cast<int64_t>(cameraIndex_)),
                        HandleValue(session));
    return;
  }
  diagnostics::record("velk_camera_disable_begin", this, static_cast<uint64_t>(cameraIndex_), HandleValue(session));
  cameraIndex_ = -1;
  activeCameraId_.clear();
  info("VelksdkClient::stopVideoCapture: velk_session_disable_local_camera\n");
  velk_session_disable_local_camera(session);
  diagnostics::record("velk_camera_disable_return", this, HandleValue(session), 0);
}

int VelksdkClient::getMicrophoneCount() {
  VelkSessionHandle session = sessionHandle_;
  return session ? velk_session_get_microphone_device_count(session) : 0;
}

bool VelksdkClient::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  VelkSessionHandle session = sessionHandle_;
  if (!session) return false;
  VelkMicrophoneDeviceInfo info;
  // Zeroed first, so fields the library leaves alone read as empty strings.
  std::memset(&info, 0, sizeof(info));
  if (!velk_session_get_microphone_device(session, index, &info)) return false;
  name = info.name;
  id = info.id;
  return true;
}

void VelksdkClient::startAudioCapture(int microphoneId) {
  if (!sessionHandle_ || microphoneId < 0 || !connected_) return;
  std::string name;
  std::string id;
  if (!getMicrophoneInfo(microphoneId, name, id)) {
    warn("VelksdkClient::startAudioCapture microphone lookup failed index={}", microphoneId);
    return;
  }
  // A microphone without an id is identified by its name, and that name is then passed on as the
  // device id.
  const std::string identity = id.empty() ? name : id;
  if (identity.empty()) {
    warn("VelksdkClient::startAudioCapture empty microphone identity index={}", microphoneId);
    return;
  }
  startAudioCaptureByDeviceId(identity);
}

void VelksdkClient::startAudioCaptureByDeviceId(const std::string& deviceId) {
  VelkSessionHandle session = sessionHandle_;
  if (!session || !connected_) return;
  // The optional separates no active microphone from one started with an empty id, which is a
  // valid request here.
  if (activeMicrophoneId_ && *activeMicrophoneId_ == deviceId) return;
  VelkMicrophoneConfig config;
  // The id must leave room for its terminator in the fixed array, and an embedded null would cut
  // it short. The check comes before the stop, so a bad id leaves the current capture running.
  if (deviceId.size() >= sizeof(config.device_id) || deviceId.find('\0') != std::string::npos) {
    warn("Invalid Brelvin microphone device ID");
    return;
  }
  // Clearing the whole struct supplies the terminator after the copied id.
  std::memset(&config, 0, sizeof(config));
  std::memcpy(config.device_id, deviceId.data(), deviceId.size());
  stopAudioCapture();
  if (velk_session_enable_microphone_with_config(session, &config)) {
    activeMicrophoneId_ = deviceId;
  } else {
    warn("Brelvin microphone capture could not start (default={})", deviceId.empty());
  }
}

// Does nothing unless a microphone was started here and the session still exists; without a
// session the remembered id is kept.
void VelksdkClient::stopAudioCapture() {
  VelkSessionHandle session = sessionHandle_;
  if (!session || !activeMicrophoneId_) return;
  velk_session_enable_local_microphone(session, false);
  activeMicrophoneId_.reset();
}

}  // namespace corvane
