#pragma once

namespace velksdk {

// What the application sees of a session: its events and its observer.
struct Session {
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
    SERVER_MESSAGE,
  };
  static constexpr int kEventCount = SERVER_MESSAGE + 1;

  // Called on the session's worker thread.
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void onEvent(Event event, const char* data) = 0;
    virtual void onInstanceEvent(const char* instanceId, Event event, const char* data) = 0;
  };
};

extern const char* const kEventNames[Session::kEventCount];

// "UNKNOWN_EVENT" outside the table.
const char* EventName(int event);

}  // namespace velksdk
