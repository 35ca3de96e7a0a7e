/*
 * Implements the session's keyboard, mouse, gamepad and touch input by turning each event into a
 * message built by MessageBuilder. The getters return the session itself under the matching
 * interface, so callers end up in the methods below. Input events such as keys, moves, scrolls and
 * touches go out through SendKm, while resets, checks, the cursor style and gamepad connection go
 * through SendAck. Enum arguments are looked up in MessageBuilder's string tables first, and a
 * value without an entry is logged and not sent.
 */
#include "core/datachannel/message_builder.h"
#include "core/session/session_impl.h"
#include "logger/log_utils.h"

namespace velksdk {

// The pointer is the session seen as a Keyboard, not a separate object, so it is valid only as
// long as the session is and must not be deleted by the caller. The other getters work the same
// way.
Keyboard* SessionImpl::GetKeyboard() {
  LogUtils::t(log_tag_, "GetKeyboard()");
  return this;
}

Mouse* SessionImpl::GetMouse() {
  LogUtils::t(log_tag_, "GetMouse()");
  return this;
}

Gamepad* SessionImpl::GetGamepad() {
  LogUtils::t(log_tag_, "GetGamepad()");
  return this;
}

TouchScreen* SessionImpl::GetTouchScreen() {
  LogUtils::t(log_tag_, "GetTouchScreen()");
  return this;
}

// The last argument, 0, says that no side of the keyboard was given, as opposed to 1 or 2 in the
// overload below.
void SessionImpl::OnKeyboard(int key, bool down) const {
  SendKm("OnKeyboard", MessageBuilder::BuildKeyboardMessage(key, down, 0));
}

// For keys that exist on both sides: left true sends 1, left false sends 2.
void SessionImpl::OnKeyboard(int key, bool down, bool left) const {
  SendKm("OnKeyboard", MessageBuilder::BuildKeyboardMessage(key, down, left ? 1 : 2));
}

void SessionImpl::CheckKeyboardCapsLock() const {
  SendAck("CheckKeyboardCapsLock", MessageBuilder::BuildCheckCapsLockMessage());
}

void SessionImpl::ResetKeyboardCapsLock() const {
  SendAck("ResetKeyboardCapsLock", MessageBuilder::BuildResetCapsLockMessage());
}

void SessionImpl::ResetKeyboard() const {
  SendAck("ResetKeyboard", MessageBuilder::BuildResetKeyboardMessage());
}

// The table lookup guards against integers cast to CursorStyle that have no name to put in the
// message.
void SessionImpl::SetMouseCursorStyle(const CursorStyle& style) const {
  if (!MessageBuilder::cursor_style_strings.count(style)) {
    LogUtils::e(log_tag_, "SetMouseCursorStyle invalid style: " + std::to_string(style));
    return;
  }
  SendAck("SetMouseCursorStyle", MessageBuilder::BuildSetCursorStyleMessage(style));
}

// Needs an entry in mouse_key_type_strings; press and release are separate calls told apart by
// down.
void SessionImpl::OnMouseKey(const MouseKeyType& button, bool down) const {
  if (!MessageBuilder::mouse_key_type_strings.count(button)) {
    LogUtils::e(log_tag_, "OnMouseKey invalid button: " + std::to_string(button));
    return;
  }
  SendKm("OnMouseKey", MessageBuilder::BuildMouseKeyMessage(button, down));
}

void SessionImpl::OnMouseScroll(float delta) const {
  SendKm("OnMouseScroll", MessageBuilder::BuildMouseScrollMessage(delta));
}

// Also carries a position together with the width and height it belongs to, which the plain scroll
// leaves out.
void SessionImpl::OnMouseScrollEx(float delta, int x, int y, int width, int height) const {
  SendKm("OnMouseScrollEx", MessageBuilder::BuildMouseScrollMessageEx(delta, x, y, width, height));
}

void SessionImpl::OnMouseMoveTo(int x, int y) const {
  SendKm("OnMouseMoveTo", MessageBuilder::BuildMouseMoveMessage(x, y));
}

void SessionImpl::OnMouseDeltaMove(int dx, int dy) const {
  SendKm("OnMouseDeltaMove", MessageBuilder::BuildMouseDeltaMoveMessage(dx, dy));
}

void SessionImpl::OnMouseHorizontalScroll(float delta) const {
  SendKm("OnMouseHorizontalScroll", MessageBuilder::BuildMouseHorizontalScrollMessage(delta));
}

void SessionImpl::OnMouseHorizontalScrollEx(float delta, int x, int y, int width,
                                            int height) const {
  SendKm("OnMouseHorizontalScrollEx",
         MessageBuilder::BuildMouseHorizontalScrollMessageEx(delta, x, y, width, height));
}

void SessionImpl::ConnectGamepad() const {
  SendAck("ConnectGamepad", MessageBuilder::BuildGamepadConnectMessage());
}

void SessionImpl::DisconnectGamepad() const {
  SendAck("DisconnectGamepad", MessageBuilder::BuildGamepadDisconnectMessage());
}

// Takes a plain int and sends it unchecked, unlike the stick and trigger calls below.
void SessionImpl::OnGamepadKey(int key, bool down) const {
  SendKm("OnGamepadKey", MessageBuilder::BuildGamepadKeyMessage(key, down));
}

// The check covers the control only; x and y are passed on without clamping.
void SessionImpl::OnGamepadStick(const Gamepad::KeyType& control, int x, int y) const {
  if (!MessageBuilder::gamepad_key_type_strings.count(control)) {
    LogUtils::e(log_tag_, "OnGamepadStick invalid control: " + std::to_string(control));
    return;
  }
  SendKm("OnGamepadStick", MessageBuilder::BuildGamepadStickMessage(control, x, y));
}

// Uses the same table as the stick, so it does not tell a trigger from another known control.
void SessionImpl::OnGamepadTrigger(const Gamepad::KeyType& control, int value, bool down) const {
  if (!MessageBuilder::gamepad_key_type_strings.count(control)) {
    LogUtils::e(log_tag_, "OnGamepadTrigger invalid control: " + std::to_string(control));
    return;
  }
  SendKm("OnGamepadTrigger", MessageBuilder::BuildGamepadTriggerMessage(control, value, down));
}

// Coordinates, size and timestamp are forwarded as given; no scaling or range check happens here.
void SessionImpl::Touch(float x, float y, int eventType, int width, int height,
                        int64_t timestamp) const {
  SendKm("Touch", MessageBuilder::BuildTouchMessage(x, y, eventType, width, height, timestamp));
}

// Adds a finger id, so simultaneous contacts can be told apart, and the shape and pressure of the
// contact.
void SessionImpl::TouchEx(float x, float y, int eventType, int fingerId, int width, int height,
                          int64_t timestamp, float orientation, float pressure, float size,
                          float toolMajor, float toolMinor, float touchMajor,
                          float touchMinor) const {
  SendKm("TouchEx", MessageBuilder::BuildTouchMessageEx(x, y, eventType, fingerId, width, height,
                                                        timestamp, orientation, pressure, size,
                                                        toolMajor, toolMinor, touchMajor,
                                                        touchMinor));
}

}  // namespace velksdk
