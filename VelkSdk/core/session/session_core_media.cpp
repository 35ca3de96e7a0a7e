/*
 * Forwards camera, microphone and video encoder requests to client_ and hands back its answers,
 * keeping no device state here. With no client_, the calls that enable or configure something log
 * an error and return false, and the device lists come back empty.
 */
#include "core/session/session_core.h"

#include "logger/log_utils.h"

namespace velksdk {

bool SessionCore::EnableLocalCamera(const VideoConfig& config) {
  if (!client_) {
    LogUtils::e(log_tag_, "EnableLocalCamera: client_ is null");
    return false;
  }
  return client_->EnableLocalCamera(config);
}

void SessionCore::DisableLocalCamera() {
  // With no client_ there is nothing to switch off, so this returns without the error log that the
  // enable call writes.
  if (client_) client_->DisableLocalCamera();
}

bool SessionCore::IsLocalCameraEnabled() const { return client_ && client_->IsLocalCameraEnabled(); }

bool SessionCore::ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps) {
  if (!client_) {
    LogUtils::e(log_tag_, "ApplyVideoEncoderConfig: client_ is null");
    return false;
  }
  return client_->ApplyVideoEncoderConfig(maxBitrateBps, maxFps);
}

std::vector<VideoDeviceInfo> SessionCore::GetAvailableCameraDevices() const {
  if (!client_) {
    LogUtils::e(log_tag_, "GetAvailableCameraDevices: client_ is null");
    // An empty list can mean that client_ is null or that it found no devices; only the log tells
    // the two apart.
    return {};
  }
  return client_->GetAvailableCameraDevices();
}

bool SessionCore::EnableLocalMicrophone() {
  if (!client_) {
    LogUtils::e(log_tag_, "EnableLocalMicrophone: client_ is null");
    return false;
  }
  return client_->EnableLocalMicrophone();
}

void SessionCore::DisableLocalMicrophone() {
  if (client_) client_->DisableLocalMicrophone();
}

bool SessionCore::IsLocalMicrophoneEnabled() const { return client_ && client_->IsLocalMicrophoneEnabled(); }

bool SessionCore::EnableLocalMicrophoneWithConfig(const std::string& deviceId) {
  if (!client_) {
    LogUtils::e(log_tag_, "EnableLocalMicrophoneWithConfig: client_ is null");
    return false;
  }
  // deviceId is passed on unchecked, so an empty or unknown id is for client_ to judge.
  return client_->EnableLocalMicrophoneWithConfig(deviceId);
}

std::vector<AudioDeviceInfo> SessionCore::GetAvailableMicrophoneDevices() const {
  if (!client_) {
    LogUtils::e(log_tag_, "GetAvailableMicrophoneDevices: client_ is null");
    return {};
  }
  return client_->GetAvailableMicrophoneDevices();
}

}  // namespace velksdk
