#include "core/session/pending_core_ops.h"

#include "logger/log_utils.h"

namespace velksdk {

namespace {
const char* const kTag = "SessionCore";
}

void PendingCoreOps::Record(std::string call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> PendingCoreOps::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void PendingCoreOps::SwitchStreamingInstances(const std::vector<std::string>& ids) {
  std::string joined;
  for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
  Record("SwitchStreamingInstances(" + joined + ")");
}

bool PendingCoreOps::EnableLocalCamera(const VideoConfig& config) {
  Record("EnableLocalCamera(" + config.ToString() + ")");
  LogUtils::e(kTag, "EnableLocalCamera: client_ is null");
  return false;
}

void PendingCoreOps::DisableLocalCamera() { Record("DisableLocalCamera()"); }

bool PendingCoreOps::IsLocalCameraEnabled() const {
  Record("IsLocalCameraEnabled()");
  return false;
}

bool PendingCoreOps::ApplyVideoEncoderConfig(int maxBitrateBps, int maxFramerate) {
  Record("ApplyVideoEncoderConfig(" + std::to_string(maxBitrateBps) + "," +
         std::to_string(maxFramerate) + ")");
  LogUtils::e(kTag, "ApplyVideoEncoderConfig: client_ is null");
  return false;
}

std::vector<VideoDeviceInfo> PendingCoreOps::GetAvailableCameraDevices() {
  Record("GetAvailableCameraDevices()");
  LogUtils::e(kTag, "GetAvailableCameraDevices: client_ is null");
  return {};
}

bool PendingCoreOps::EnableLocalMicrophone() {
  Record("EnableLocalMicrophone()");
  LogUtils::e(kTag, "EnableLocalMicrophone: client_ is null");
  return false;
}

void PendingCoreOps::DisableLocalMicrophone() { Record("DisableLocalMicrophone()"); }

bool PendingCoreOps::IsLocalMicrophoneEnabled() const {
  Record("IsLocalMicrophoneEnabled()");
  return false;
}

std::vector<AudioDeviceInfo> PendingCoreOps::GetAvailableMicrophoneDevices() {
  Record("GetAvailableMicrophoneDevices()");
  LogUtils::e(kTag, "GetAvailableMicrophoneDevices: client_ is null");
  return {};
}

bool PendingCoreOps::EnableLocalMicrophoneWithConfig(const std::string& deviceId) {
  Record("EnableLocalMicrophoneWithConfig(" + deviceId + ")");
  LogUtils::e(kTag, "EnableLocalMicrophoneWithConfig: client_ is null");
  return false;
}

void PendingCoreOps::SetProbeConfig(bool enable, const std::string& domain) {
  Record(std::string("SetProbeConfig(") + (enable ? "true" : "false") + "," + domain + ")");
}

}  // namespace velksdk
