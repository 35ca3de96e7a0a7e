/*
 * Turns the C++ observer calls of a session and a data channel into calls through C function
 * pointers. Each adapter works on its own copy of the C struct and passes that struct's user_data
 * as the first argument, so a C caller can find its state again. A null function pointer drops the
 * call. Session events are also dropped once Deactivate has cleared active_, and their codes pass
 * through convertEvent on the way; the data-channel calls have no such switch.
 */
#include "api/c_observer_adapters.h"

#include "logger/log_utils.h"

namespace velksdk {

// A new Session::Event needs its own case here; without one it reaches C code as
// VELK_EVENT_UNKNOWN and leaves only a debug line with its number.
VelkSessionEvent CppSessionObserverWrapper::convertEvent(Session::Event event) {
  switch (event) {
    case Session::STATE_INITED: return VELK_EVENT_STATE_INITED;
    case Session::STATE_CONNECTED: return VELK_EVENT_STATE_CONNECTED;
    case Session::STATE_CLOSED: return VELK_EVENT_STATE_CLOSED;
    case Session::CLIENT_STATS: return VELK_EVENT_CLIENT_STATS;
    case Session::SCREEN_CONFIG_CHANGE: return VELK_EVENT_SCREEN_CONFIG_CHANGE;
    case Session::REQUEST_STREAMING_STATUS: return VELK_EVENT_REQUEST_STREAMING_STATUS;
    case Session::HIT_INPUT: return VELK_EVENT_HIT_INPUT;
    case Session::CAMERA_STATUS: return VELK_EVENT_CAMERA_STATUS;
    case Session::TRANSMISSION_MESSAGE: return VELK_EVENT_TRANSMISSION_MESSAGE;
    case Session::SYSTEM_USAGE: return VELK_EVENT_SYSTEM_USAGE;
    case Session::CLIPBOARD_EVENT: return VELK_EVENT_CLIPBOARD_EVENT;
    case Session::NOTIFICATION_EVENT: return VELK_EVENT_NOTIFICATION_EVENT;
    case Session::TOKEN_EXPIRED: return VELK_EVENT_TOKEN_EXPIRED;
    case Session::IME_STATUS_CHANGE: return VELK_EVENT_IME_STATUS_CHANGE;
    case Session::REMOTE_DESKTOP_INFO: return VELK_EVENT_REMOTE_DESKTOP_INFO;
    case Session::RECONNECTING: return VELK_EVENT_RECONNECTING;
    case Session::STREAMING_DISCONNECT: return VELK_EVENT_STREAMING_DISCONNECT;
    case Session::STREAMING_SWITCH_COMPLETED: return VELK_EVENT_STREAMING_SWITCH_COMPLETED;
    case Session::SERVER_STREAMING_STARTED: return VELK_EVENT_SERVER_STREAMING_STARTED;
    case Session::SERVER_MESSAGE: return VELK_EVENT_SERVER_MESSAGE;
    default:
      LogUtils::d("CppSessionObserverWrapper",
                  "event: " + std::to_string(static_cast<int>(event)) + " not handled.");
      return VELK_EVENT_UNKNOWN;
  }
}

void CppSessionObserverWrapper::onEvent(Session::Event event, const char* data) {
  // data is forwarded uncopied, so the callback sees the very pointer the session passed in.
  if (active_ && c_observer_.on_event) c_observer_.on_event(c_observer_.user_data, convertEvent(event), data);
}

void CppSessionObserverWrapper::onInstanceEvent(const char* instanceId, Session::Event event,
                                                const char* data) {
  if (active_ && c_observer_.on_instance_event) {
    c_observer_.on_instance_event(c_observer_.user_data, instanceId, convertEvent(event), data);
  }
}

void CDataChannelObserver::OnConnected(int port) {
  if (c_observer_.on_connected) c_observer_.on_connected(c_observer_.user_data, port);
}

void CDataChannelObserver::OnError(int port, const VelkErrorCode& code, const std::string& message) {
  if (!c_observer_.on_error) return;
  // The C callback takes a pointer, so the code is cast by number into a local of the global enum
  // type. That local ends with this call, so the callback must copy the code if it wants to keep
  // it.
  const ::VelkErrorCode value = static_cast<::VelkErrorCode>(code);
  c_observer_.on_error(c_observer_.user_data, port, &value, message.c_str());
}

void CDataChannelObserver::OnMessage(int port, const uint8_t* data, size_t size) {
  if (c_observer_.on_message) c_observer_.on_message(c_observer_.user_data, port, data, size);
}

}  // namespace velksdk
