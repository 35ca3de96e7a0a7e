#pragma once

#include <cstdint>

#include "bytertc/Export.h"

namespace bytertc {

enum MediaStreamType : int { kMediaStreamTypeAudio = 1, kMediaStreamTypeVideo = 2, kMediaStreamTypeBoth = 3 };

struct UserInfo {
  const char* uid = nullptr;
  const char* extra_info = nullptr;
};

struct RTCRoomConfig {
  int room_profile_type = 0;
  bool is_auto_publish = false;
  bool is_auto_subscribe_audio = false;
  bool is_auto_subscribe_video = false;
  int remote_video_frame_rate = 0;
  int remote_video_width = 0;
  int remote_video_height = 0;
};

enum MessageConfig : int { kMessageConfigReliableOrdered = 0, kMessageConfigUnreliableOrdered = 1 };

enum UserOfflineReason : int { kUserOfflineReasonQuit = 0, kUserOfflineReasonDropped = 1 };
enum StreamRemoveReason : int { kStreamRemoveReasonUnpublish = 0, kStreamRemoveReasonPublishFailed = 1 };
enum SubscribeState : int { kSubscribeStateSuccess = 0, kSubscribeStateFailed = 1 };

// A subscribed user's stream (onStreamStateChanged): its media path went
// silent, carries media again, or failed for good (the connection is lost).
enum RemoteStreamState : int {
  kRemoteStreamStateReceiving = 0,
  kRemoteStreamStateInterrupted = 1,
  kRemoteStreamStateFailed = 2
};

struct SubscribeConfig {
  bool is_screen = false;
  bool sub_video = false;
  bool sub_audio = false;
};

struct RtcRoomStats {
  unsigned int duration = 0;  // seconds in the room
  unsigned int user_count = 0;
};

// One user's share of the periodic network report.
struct NetworkQualityStats {
  const char* uid = nullptr;
  double fraction_lost = 0;  // 0..1
  int rtt = 0;               // milliseconds
  int total_bandwidth = 0;   // kbit/s
};

// Room events, raised on the framework's own threads. Each does nothing unless
// overridden; pointers are valid during the call only.
class BYTERTC_API IRTCRoomEventHandler {
 public:
  virtual ~IRTCRoomEventHandler() = default;
  // state 0: joined; anything else is an error code.
  virtual void onRoomStateChanged(const char*, const char*, int, const char*) {}
  virtual void onStreamStateChanged(const char*, const char*, int, const char*) {}
  virtual void onLeaveRoom(const RtcRoomStats&) {}
  virtual void onRoomError(int) {}
  virtual void onTokenWillExpire() {}
  virtual void onUserJoined(const UserInfo&, int) {}
  virtual void onUserLeave(const char*, UserOfflineReason) {}
  virtual void onUserPublishStream(const char*, MediaStreamType) {}
  virtual void onUserUnpublishStream(const char*, MediaStreamType, StreamRemoveReason) {}
  virtual void onStreamSubscribed(SubscribeState, const char*, const SubscribeConfig&) {}
  virtual void onRoomMessageReceived(const char*, const char*) {}
  virtual void onUserMessageReceived(const char*, const char*) {}
  virtual void onUserMessageSendResult(int64_t, int) {}
  virtual void onRoomMessageSendResult(int64_t, int) {}
  virtual void onNetworkQuality(const NetworkQualityStats&, const NetworkQualityStats*, int) {}
};

// A room of an engine. Methods returning int give 0 on success; the outcome of
// a join follows as room events.
class BYTERTC_API IRTCRoom {
 public:
  virtual int setRTCRoomEventHandler(IRTCRoomEventHandler* handler) = 0;
  virtual int joinRoom(const char* token, const UserInfo& user, const RTCRoomConfig& config) = 0;
  virtual int leaveRoom() = 0;
  virtual int updateToken(const char* token) = 0;
  // Message ids, or a negative value when the message was not sent.
  virtual int64_t sendRoomMessage(const char* message) = 0;
  virtual int64_t sendUserMessage(const char* uid, const char* message, MessageConfig config) = 0;
  virtual int publishStream(MediaStreamType type) = 0;
  virtual int unpublishStream(MediaStreamType type) = 0;
  virtual int subscribeStream(const char* uid, MediaStreamType type) = 0;
  virtual int unsubscribeStream(const char* uid, MediaStreamType type) = 0;
  // Ends the room; the pointer is invalid afterwards.
  virtual void destroy() = 0;

 protected:
  virtual ~IRTCRoom() = default;
};

}  // namespace bytertc
