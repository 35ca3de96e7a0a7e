// C entry points of one session: lifecycle, access, streaming, group and text.
#include <cstring>
#include <string>
#include <vector>

#include "api/c_session_registry.h"
#include "logger/log_utils.h"
#include "velk/velk_session.h"

using velksdk::LogUtils;
using velksdk::LockSession;

namespace {

// The non-null entries in order; null array or count <= 0 gives none.
std::vector<std::string> TextList(const char** items, int count) {
  // The strings are copies, so the list does not depend on the caller's array.
  std::vector<std::string> list;
  if (!items || count <= 0) return list;
  for (int i = 0; i < count; ++i) {
    if (items[i]) list.emplace_back(items[i]);
  }
  return list;
}

// Guards the calls that need at least one id. It looks at the array pointer and the length, and
// the array itself then goes to the session unconverted.
bool CheckIds(const char** instanceIds, int length, const char* function) {
  if (!instanceIds) {
    LogUtils::e(function, "instanceIds is null");
    return false;
  }
  if (length < 1) {
    LogUtils::e(function, "length <= 0: " + std::to_string(length));
    return false;
  }
  return true;
}

// Returns whether text is usable, so callers can leave in one line; message is logged only for
// null.
bool CheckText(const char* text, const char* function, const char* message) {
  if (!text) LogUtils::e(function, message);
  return text != nullptr;
}

}  // namespace

extern "C" {

VELK_API void velk_session_init(VelkSessionHandle handle) {
  // The empty second argument makes the macro's return a plain one, as a void function needs. The
  // macro declares session in this scope, so the reference lasts until the function ends.
  VELK_SESSION_OR_RETURN(handle, );
  session->Init();
}

VELK_API void velk_session_start(VelkSessionHandle handle, const char* serverSession) {
  // Arguments are checked before the session is looked up, so a bad argument is reported even when
  // the handle is stale too.
  if (!CheckText(serverSession, __func__, "serverSession is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->Start(serverSession);
}

VELK_API bool velk_session_get_request_id(VelkSessionHandle handle, char* buffer, int buffer_size) {
  if (!CheckText(buffer, __func__, "buffer is null")) return false;
  // Has to come before the cast to size_t below, where a negative size would turn into a huge one
  // and pass the length test.
  if (buffer_size <= 0) {
    LogUtils::e(__func__, "buffer_size <= 0: " + std::to_string(buffer_size));
    return false;
  }
  VELK_SESSION_OR_RETURN(handle, false);
  const std::string id = session->GetRequestId();
  // The terminator needs a byte of its own, hence >= and not >: an id of 36 characters fails with
  // a buffer of 36 and fits in 37. On failure the buffer is left untouched.
  if (id.size() >= static_cast<size_t>(buffer_size)) {
    LogUtils::e(__func__, "buffer_size too small, need: " + std::to_string(id.size() + 1) +
                              ", got: " + std::to_string(buffer_size));
    return false;
  }
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return true;
}

VELK_API void velk_session_access(VelkSessionHandle handle, const char** instanceIds, int length,
                                  bool group_control) {
  if (!CheckIds(instanceIds, length, __func__)) return;
  VELK_SESSION_OR_RETURN(handle, );
  // One entry point serves two session methods; both take the caller's array and length as they
  // are.
  if (group_control) {
    session->AccessGroupControl(instanceIds, length);
  } else {
    session->Access(instanceIds, length);
  }
}

VELK_API void velk_session_access_multi_stream(VelkSessionHandle handle, const char** instanceIds,
                                               int length) {
  if (!CheckIds(instanceIds, length, __func__)) return;
  VELK_SESSION_OR_RETURN(handle, );
  // The empty list means that no default streaming instances are named;
  // velk_session_access_multi_stream_ex is the variant that names them.
  session->AccessMultiStream(instanceIds, length, {});
}

VELK_API void velk_session_access_multi_stream_ex(VelkSessionHandle handle,
                                                  const char** instanceIds, int length,
                                                  const char** defaultStreamingInstanceIds,
                                                  int count) {
  if (!CheckIds(instanceIds, length, __func__)) return;
  VELK_SESSION_OR_RETURN(handle, );
  std::vector<std::string> defaults;
  // The defaults are optional: a null array or a count of 0 or less leaves the list empty, and the
  // call still goes ahead.
  if (defaultStreamingInstanceIds) {
    for (int i = 0; i < count; ++i) {
      // Does the same as TextList but logs each gap: {"a", null, "b"} with count 3 gives "a" and
      // "b" and one warning for index 1.
      if (defaultStreamingInstanceIds[i]) {
        defaults.emplace_back(defaultStreamingInstanceIds[i]);
      } else {
        LogUtils::w(__func__, "defaultStreamingInstanceIds[" + std::to_string(i) + "] is null, skipped");
      }
    }
  }
  session->AccessMultiStream(instanceIds, length, defaults);
}

VELK_API void velk_session_switch_streaming_instances(VelkSessionHandle handle,
                                                      const char** streamingInstanceIds,
                                                      int streamingLength) {
  // TextList would turn a negative length into an empty list, so it is refused here first and not
  // taken for a request with no instances.
  if (streamingLength < 0) {
    LogUtils::e(__func__, "streamingLength < 0: " + std::to_string(streamingLength));
    return;
  }
  // A null array with length 0 is accepted and passes an empty list to the session.
  if (!streamingInstanceIds && streamingLength > 0) {
    LogUtils::e(__func__, "streamingInstanceIds is null but streamingLength > 0");
    return;
  }
  VELK_SESSION_OR_RETURN(handle, );
  session->SwitchStreamingInstances(TextList(streamingInstanceIds, streamingLength));
}

VELK_API void velk_session_pause_streaming(VelkSessionHandle handle, const char* media_type,
                                           const char** instanceIds, int length) {
  VELK_SESSION_OR_RETURN(handle, );
  // A null media_type is replaced because the session should get text and not a null pointer. The
  // ids are optional here: null or a length of 0 or less gives an empty list, with no error
  // logged.
  session->PauseStreaming(media_type ? media_type : "", TextList(instanceIds, length));
}

VELK_API void velk_session_resume_streaming(VelkSessionHandle handle, const char* media_type,
                                            const char** instanceIds, int length) {
  VELK_SESSION_OR_RETURN(handle, );
  // Treats its arguments exactly as velk_session_pause_streaming does, so the same values can be
  // used to pause and to resume.
  session->ResumeStreaming(media_type ? media_type : "", TextList(instanceIds, length));
}

VELK_API void velk_session_set_remote_video_profile(VelkSessionHandle handle, int fps,
                                                    int minBitrate, int maxBitrate,
                                                    int video_width, int video_height,
                                                    const char** instanceIds, int length) {
  VELK_SESSION_OR_RETURN(handle, );
  // The numbers go to the session as given, and only the id list is converted; it may be empty, as
  // for pausing.
  session->SetRemoteVideoProfile(fps, minBitrate, maxBitrate, video_width, video_height,
                                 TextList(instanceIds, length));
}

VELK_API void velk_session_paste_text(VelkSessionHandle handle, const char* msg) {
  if (!CheckText(msg, __func__, "msg is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->PasteText(msg);
}

VELK_API void velk_session_join_group(VelkSessionHandle handle, const char** instanceIds,
                                      int length) {
  // Unlike pausing and resuming, joining a group needs at least one id.
  if (!CheckIds(instanceIds, length, __func__)) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->JoinGroup(instanceIds, length);
}

VELK_API void velk_session_set_master(VelkSessionHandle handle, const char* instanceId,
                                      bool master) {
  if (!CheckText(instanceId, __func__, "instanceId is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->SetMaster(instanceId, master);
}

VELK_API void velk_session_set_sync_list(VelkSessionHandle handle, const char** instanceIds,
                                         int length) {
  // An empty list is refused here, so this call cannot be used to clear the sync list.
  if (!CheckIds(instanceIds, length, __func__)) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->SetSyncList(instanceIds, length);
}

VELK_API void velk_session_switch_ime(VelkSessionHandle handle, const char* ime) {
  if (!CheckText(ime, __func__, "ime is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->SwitchIme(ime);
}

VELK_API void velk_session_switch_camera(VelkSessionHandle handle, const char* status) {
  if (!CheckText(status, __func__, "status is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->SwitchCamera(status);
}

VELK_API void velk_session_switch_mic(VelkSessionHandle handle, const char* status) {
  if (!CheckText(status, __func__, "status is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->SwitchMic(status);
}

VELK_API void velk_session_input_text(VelkSessionHandle handle, const char* content,
                                      const char* mode) {
  // Both texts are required; with both null only the one for content is logged.
  if (!CheckText(content, __func__, "content is null")) return;
  if (!CheckText(mode, __func__, "mode is null")) return;
  VELK_SESSION_OR_RETURN(handle, );
  session->InputText(content, mode);
}

// Input: the facets are the session itself.

VELK_API void velk_session_send_keyboard_event(VelkSessionHandle handle, int key, bool down) {
  VELK_SESSION_OR_RETURN(handle, );
  auto* keyboard = session->GetKeyboard();
  // LogUtils::e returns nothing, so its call can stand in the return statement of a void function.
  if (!keyboard) return LogUtils::e(__func__, "GetKeyboard returned null");
  keyboard->OnKeyboard(key, down);
}

VELK_API void velk_session_send_mouse_key(VelkSessionHandle handle, int key, bool down) {
  VELK_SESSION_OR_RETURN(handle, );
  auto* mouse = session->GetMouse();
  if (!mouse) return LogUtils::e(__func__, "GetMouse returned null");
  // Only 1 to 4 are cast to the enum, and other values count as the left button: 2 stays 2, while
  // 0, 5 and -1 become MOUSE_LEFT.
  const auto button = key >= 1 && key <= 4 ? static_cast<velksdk::Mouse::MouseKeyType>(key)
                                           : velksdk::Mouse::MOUSE_LEFT;
  mouse->OnMouseKey(button, down);
}

// Declares both session and mouse in the calling function. The session reference has to stay in
// scope, since mouse is a raw pointer that it keeps valid. The macro expands to several
// statements, so it cannot be the body of an if without braces. __func__ is resolved where it is
// used, so the log names the entry point.
#define VELK_MOUSE_OR_RETURN(handle)                                    \
  VELK_SESSION_OR_RETURN(handle, );                                     \
  auto* mouse = session->GetMouse();                                    \
  if (!mouse) return LogUtils::e(__func__, "GetMouse returned null");

VELK_API void velk_session_send_mouse_scroll(VelkSessionHandle handle, float delta) {
  VELK_MOUSE_OR_RETURN(handle);
  mouse->OnMouseScroll(delta);
}

VELK_API void velk_session_send_mouse_scroll_ex(VelkSessionHandle handle, float delta, int x,
                                                int y, int width, int height) {
  VELK_MOUSE_OR_RETURN(handle);
  // The extended scroll calls also pass on a position and a width and height; the plain ones send
  // the delta alone.
  mouse->OnMouseScrollEx(delta, x, y, width, height);
}

VELK_API void velk_session_send_mouse_horizontal_scroll(VelkSessionHandle handle, float delta) {
  VELK_MOUSE_OR_RETURN(handle);
  mouse->OnMouseHorizontalScroll(delta);
}

VELK_API void velk_session_send_mouse_horizontal_scroll_ex(VelkSessionHandle handle, float delta,
                                                           int x, int y, int width, int height) {
  VELK_MOUSE_OR_RETURN(handle);
  mouse->OnMouseHorizontalScrollEx(delta, x, y, width, height);
}

VELK_API void velk_session_send_mouse_move_to(VelkSessionHandle handle, int x, int y) {
  VELK_MOUSE_OR_RETURN(handle);
  // Passes a position, while velk_session_send_mouse_delta_move below passes the same two
  // parameters on as a movement.
  mouse->OnMouseMoveTo(x, y);
}

VELK_API void velk_session_send_mouse_delta_move(VelkSessionHandle handle, int x, int y) {
  VELK_MOUSE_OR_RETURN(handle);
  mouse->OnMouseDeltaMove(x, y);
}

VELK_API void velk_session_set_mouse_cursor_style(VelkSessionHandle handle, int style) {
  VELK_MOUSE_OR_RETURN(handle);
  // Only style 1 selects the huge cursor; every other value, negative ones included, falls back to
  // the standard one.
  mouse->SetMouseCursorStyle(style == 1 ? velksdk::Mouse::DEFAULT_HUGE : velksdk::Mouse::STANDARD);
}

VELK_API void velk_session_touchscreen_touch(VelkSessionHandle handle, float x, float y,
                                             int event_type, int width, int height,
                                             int64_t timestamp) {
  VELK_SESSION_OR_RETURN(handle, );
  auto* touch = session->GetTouchScreen();
  if (!touch) return LogUtils::e(__func__, "GetTouchScreen returned null");
  // event_type is not translated or range-checked at this level, unlike the mouse button, so the
  // caller's number is what Touch receives.
  touch->Touch(x, y, event_type, width, height, timestamp);
}

VELK_API void velk_session_touchscreen_touch_ex(VelkSessionHandle handle, float x, float y,
                                                int event_type, int finger_id, int width,
                                                int height, int64_t timestamp, float orientation,
                                                float pressure, float size, float tool_major,
                                                float tool_minor, float touch_major,
                                                float touch_minor) {
  VELK_SESSION_OR_RETURN(handle, );
  auto* touch = session->GetTouchScreen();
  if (!touch) return LogUtils::e(__func__, "GetTouchScreen returned null");
  // Adds a finger id and the contact's shape and pressure to what Touch takes. Most of these are
  // neighbouring floats, so a swapped pair would still compile; keep the order equal to that of
  // TouchEx.
  touch->TouchEx(x, y, event_type, finger_id, width, height, timestamp, orientation, pressure,
                 size, tool_major, tool_minor, touch_major, touch_minor);
}

}  // extern "C"
