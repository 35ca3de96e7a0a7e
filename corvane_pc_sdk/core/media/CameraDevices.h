#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvane/DeviceInfo.h"

namespace corvane {

struct CaptureFormat {
  int width = 0;
  int height = 0;
  double maxFps = 0;  // highest rate of the format's ranges; 0 when unknown
};

struct CaptureDevice {
  std::string uniqueId;  // the v4l2 device path, or kTestCameraId
  std::string name;
  std::string deviceType;  // "v4l2" or "test"
  std::vector<CaptureFormat> formats;
};

// The moving test picture, listed when no camera exists or CORVANE_TEST_CAMERA is "1".
inline constexpr const char* kTestCameraId = "corvane:test-camera";
inline constexpr const char* kTestCameraName = "Corvane Test Camera";

enum CameraAuthorization { kNotDetermined = 0, kRestricted = 1, kDenied = 2, kAuthorized = 3 };
const char* authorizationName(int status);

// Authorised when every camera device can be opened (or none exists),
// denied when one exists that this user may not open.
int cameraAuthorizationStatus();

// The cameras in index order: sorted by name, ties by unique id, each unique
// id once. Never null on this platform; optional for the callers' checks.
std::optional<std::vector<CaptureDevice>> MacOrderedCaptureDevices();
std::vector<DeviceInfo> MacListVideoCaptureDevices();

// Index of the format nearest width x height (sum of the side differences,
// first wins a tie); -1 for an empty list.
int chooseCaptureFormat(const std::vector<CaptureFormat>& formats, int width, int height);
// The rate to capture at: the format's rounded maximum when it is lower.
int captureFrameRate(const CaptureFormat& format, int fps);

}  // namespace corvane
