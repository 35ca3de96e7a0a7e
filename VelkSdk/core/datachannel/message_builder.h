/*
 * Declares the static functions that turn input events and session commands into JSON texts,
 * together with the name tables they use. The functions return the text and send nothing; the
 * quoted names above the groups are channel labels, and the caller has to pick the matching
 * channel. Enum arguments come from the input facets. The private helpers each cover one message
 * shape, so a new message of a known shape needs only its type and values.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/datachannel/input_types.h"

namespace velksdk {

// Texts of the control messages sent to a cloud instance. Pure functions over
// constant name tables: safe on any thread. A key outside its table is sent as
// the empty name rather than refused, so a bad value cannot stop an input stream.
class MessageBuilder {
 public:
  // One entry of a multi-streaming request. The status is sent word for word, so it must already
  // be the text the receiver expects.
  struct StreamingRequestItem {
    std::string instanceId;
    uint32_t ssrc = 0;
    std::string status;
  };

  // Public and constant, so other code can read the same names. Each enum value needs an entry
  // here to be sent under a name.
  static const std::map<Mouse::MouseKeyType, std::string> mouse_key_type_strings;
  static const std::map<Mouse::CursorStyle, std::string> cursor_style_strings;
  static const std::map<Gamepad::KeyType, std::string> gamepad_key_type_strings;

  // "km"
  static std::string BuildMouseKeyMessage(Mouse::MouseKeyType key, bool down);
  static std::string BuildMouseScrollMessage(float delta);
  // Position and frame size are passed through together; nothing here scales x and y to the width
  // and height.
  static std::string BuildMouseScrollMessageEx(float delta, int x, int y, int width, int height);
  static std::string BuildMouseHorizontalScrollMessage(float delta);
  static std::string BuildMouseHorizontalScrollMessageEx(float delta, int x, int y, int width,
                                                         int height);
  static std::string BuildMouseMoveMessage(int x, int y);
  // The arguments are an offset from the last position and may be negative.
  static std::string BuildMouseDeltaMoveMessage(int x, int y);
  // The key and location numbers are sent as given, without a table lookup.
  static std::string BuildKeyboardMessage(int key, bool down, int location);
  static std::string BuildGamepadKeyMessage(int key, bool down);
  static std::string BuildGamepadStickMessage(Gamepad::KeyType key, int x, int y);
  // The argument x is the trigger's value, not a coordinate.
  static std::string BuildGamepadTriggerMessage(Gamepad::KeyType key, int x, bool down);
  static std::string BuildTouchMessage(float x, float y, int eventType, int width, int height,
                                       int64_t timestamp);
  static std::string BuildTouchMessageEx(float x, float y, int eventType, int fingerId, int width,
                                         int height, int64_t timestamp, float orientation,
                                         float pressure, float size, float toolMajor,
                                         float toolMinor, float touchMajor, float touchMinor);

  // "ack"
  static std::string BuildSetCursorStyleMessage(Mouse::CursorStyle style);
  // This and the next four carry a type and nothing else, so they give the same text on each call.
  static std::string BuildCheckCapsLockMessage();
  static std::string BuildResetCapsLockMessage();
  static std::string BuildResetKeyboardMessage();
  static std::string BuildGamepadConnectMessage();
  static std::string BuildGamepadDisconnectMessage();
  static std::string BuildSetRemoteDesktopResolutionMessage(int width, int height);
  static std::string BuildRestartCloudAppMessage();
  static std::string BuildPasteTextMessage(const std::string& content);
  static std::string BuildSwitchImeMessage(const std::string& ime);
  static std::string BuildSwitchCameraMessage(const std::string& status);
  static std::string BuildSwitchMicMessage(const std::string& status);
  static std::string BuildInputTextMessage(const std::string& content, const std::string& mode);
  // An empty media sends the pause without naming a medium; resume works the same way.
  static std::string BuildPauseStreamingMessage(const std::string& media);
  static std::string BuildResumeStreamingMessage(const std::string& media);
  // Zero means "do not send this setting" for the rate, the bitrates and the size. The bitrates
  // are in Kbps and the frame rate is limited to 60.
  static std::string BuildSetRemoteVideoProfileMessage(int fps, int minBitrate, int maxBitrate,
                                                       int videoWidth, int videoHeight);
  static std::string BuildCreateUdpTrans(const std::string& label, int destPort);

  // "cloud_device"
  static std::string BuildStreamingRequestMessage(const std::string& instanceId, bool open,
                                                  const std::string& level);
  // The type built here is one of three that InboundMessageReader treats as group control on this
  // channel; the master and sync-list messages are the others. Renaming one means changing the
  // reader too, or its trace line no longer reaches the report log.
  static std::string BuildMultiStreamingRequestMessage(
      const std::vector<StreamingRequestItem>& items, uint32_t seq);
  static std::string BuildTransMessage(const std::string& packageName, const std::string& message);
  // Takes a bool but sends the words "on" and "off", whereas the streaming request uses "open" and
  // "close".
  static std::string BuildSetMasterMessage(const std::string& instanceId, bool on);
  static std::string BuildJoinMessage(const Json::Value& instancesInfo);
  // Sends at most count ids from the front of the list, so their order matters when count is
  // smaller than the list.
  static std::string BuildSetSyncListMessage(const std::vector<std::string>& instanceIds,
                                             int count);

  // "hb"
  static std::string BuildHeartBeatMessage(int64_t timestamp, const std::string& fps, int rtt,
                                           const std::string& delay, const std::string& cpu,
                                           int64_t loadCostTime, const std::string& bitrate,
                                           const std::string& packetLost,
                                           const std::string& packetReceived,
                                           const std::string& nack, const std::string& gpu,
                                           int inputDelay);

 private:
  static std::string TypeOnly(const char* type);
  // Common form of restart, pause and resume, which differ only in the op.
  static std::string GameOp(const char* op, const std::string& media);
  static std::string Scroll(const char* type, float delta);
  static std::string ScrollAt(const char* type, float delta, int x, int y, int width, int height);
  static std::string PointMessage(const std::string& type, int x, int y);
  // For messages with exactly one string member besides the type.
  static std::string TypedValue(const char* type, const char* name, const std::string& value);
};

}  // namespace velksdk
