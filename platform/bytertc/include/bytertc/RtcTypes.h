/*
 * Plain values that cross between an engine and its user: stream keys, frame sizes, device and
 * connection states, and the encoder and capture settings. The structs carry defaults and no
 * behaviour, and the enums fix both their int type and their numbers.
 */
#pragma once

namespace bytertc {

enum StreamIndex : int { kStreamIndexMain = 0, kStreamIndexScreen = 1 };

// Who sends a stream in a room. The texts belong to the caller of the event.
struct RemoteStreamKey {
  // Copying a key copies these pointers, not the texts; keep a key past the event only with texts
  // of your own.
  const char* room_id = nullptr;
  const char* user_id = nullptr;
  StreamIndex stream_index = kStreamIndexMain;
};

// Each value equals its angle in degrees, so a cast to int gives the rotation.
enum class VideoRotation : int { k0 = 0, k90 = 90, k180 = 180, k270 = 270 };

struct VideoFrameInfo {
  int width = 0;
  int height = 0;
  VideoRotation rotation = VideoRotation::k0;
};

enum ConnectionState : int {
  kConnectionStateDisconnected = 1,
  kConnectionStateConnecting = 2,
  kConnectionStateConnected = 3,
  kConnectionStateReconnecting = 4,
  kConnectionStateReconnected = 5,
  kConnectionStateLost = 6,
  kConnectionStateFailed = 7,
};

enum class RTCAudioDeviceType : int { Unknown = -1, Playout = 0, Capture = 1 };
// Capture is 2 here but 1 for audio, so raw numbers cannot be swapped between the two types.
enum class RTCVideoDeviceType : int { Unknown = -1, Capture = 2 };
enum class MediaDeviceState : int { Started = 1, Stopped = 2, RuntimeError = 3, Added = 10, Removed = 11 };
enum class MediaDeviceError : int { Ok = 0, NoPermission = 1, DeviceBusy = 2, DeviceFailure = 3, NotFound = 4 };
enum class PublicStreamErrorCode : int { Ok = 0, PushInvalidParam = 1191, PullNoPushStream = 1300 };

struct VideoEncoderConfig {
  int width = 0;
  int height = 0;
  int frame_rate = 0;
  int max_bitrate = -1;  // -1: chosen by the framework
  int min_bitrate = 0;
  int encoder_preference = 0;
};

struct VideoCaptureConfig {
  int capture_preference = 0;
  int width = 0;
  int height = 0;
  int frame_rate = 0;
};

}  // namespace bytertc
