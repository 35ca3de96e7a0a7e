/*
 * Maps event numbers to their names through one table, shared by the free function and the static
 * method of Session.
 */
#include "core/session/session_event.h"

namespace velksdk {

// Entries are found by position, so they must follow the enum order exactly. A list that is too
// short still compiles and leaves null pointers at its end.
const char* const kEventNames[Session::kEventCount] = {
    "STATE_INITED",          "STATE_CONNECTED",       "STATE_CLOSED",
    "KEYBOARD_CAPSLOCK",     "CLIENT_STATS",          "GAME_START_COMPLETE",
    "ARCHIVE_LOAD_STATUS",   "ARCHIVE_SAVE_STATUS",   "INPUT_STATUS_CHANGED",
    "REMOTE_DESKTOP_INFO",   "SCREEN_CONFIG_CHANGE",  "CURSOR_IMAGE_INFO",
    "CURSOR_STATE_CHANGE",   "REQUEST_STREAMING_STATUS", "HIT_INPUT",
    "IME_STATUS_CHANGE",     "CAMERA_STATUS",         "TRANSMISSION_MESSAGE",
    "SYSTEM_USAGE",          "CLIPBOARD_EVENT",       "NOTIFICATION_EVENT",
    "TOKEN_EXPIRED",         "RECONNECTING",          "STREAMING_DISCONNECT",
    "STREAMING_SWITCH_COMPLETED", "SERVER_STREAMING_STARTED", "PROBE_BETTER_NODE_FOUND",
    "PROBE_AUTO_SWITCHED",   "PROBE_SWITCH_COMPLETED", "PROBE_SWITCH_FAILED",
    "SERVER_MESSAGE",
};

const char* EventName(int event) {
  // Guards the table against values cast from arbitrary integers, negative ones included.
  if (event < 0 || event >= Session::kEventCount) return "UNKNOWN_EVENT";
  return kEventNames[event];
}

}  // namespace velksdk

namespace velksdk {

const char* Session::EventToString(int event) { return EventName(event); }

}  // namespace velksdk
