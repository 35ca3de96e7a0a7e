/*
 * Declares the abstract input calls of a session, split by device so that a caller can be given
 * just the keyboard, mouse, gamepad or touch part. The enums name buttons, cursor styles and
 * gamepad controls, and MessageBuilder uses them as keys to look up the names it sends. The
 * methods are const, so input can be sent through a const reference.
 */
#pragma once

#include <cstdint>

namespace velksdk {

// The input facets of a session. None owns the session behind it, so none has
// a virtual destructor; callers never delete through a facet.
class Keyboard {
 public:
  virtual void OnKeyboard(int key, bool down) const = 0;
  virtual void OnKeyboard(int key, bool down, bool left) const = 0;
  virtual void CheckKeyboardCapsLock() const = 0;
  virtual void ResetKeyboardCapsLock() const = 0;
  virtual void ResetKeyboard() const = 0;

 protected:
  // Protected, so deleting through a Keyboard pointer does not compile. The other facets do the
  // same.
  ~Keyboard() = default;
};

class Mouse {
 public:
  // A new value also needs an entry in MessageBuilder::mouse_key_type_strings, or it is sent with
  // an empty type.
  enum MouseKeyType : int32_t {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
    MOUSE_MIDDLE = 2,
    MOUSE_FORWARD = 3,
    MOUSE_BACKWARD = 4
  };
  enum CursorStyle : int32_t { STANDARD = 0, DEFAULT_HUGE = 1 };

  virtual void SetMouseCursorStyle(const CursorStyle& style) const = 0;
  virtual void OnMouseKey(const MouseKeyType& button, bool down) const = 0;
  virtual void OnMouseScroll(float delta) const = 0;
  virtual void OnMouseScrollEx(float delta, int x, int y, int width, int height) const = 0;
  virtual void OnMouseMoveTo(int x, int y) const = 0;
  virtual void OnMouseDeltaMove(int dx, int dy) const = 0;
  virtual void OnMouseHorizontalScroll(float delta) const = 0;
  virtual void OnMouseHorizontalScrollEx(float delta, int x, int y, int width,
                                         int height) const = 0;

 protected:
  ~Mouse() = default;
};

class Gamepad {
 public:
  // Sticks and triggers share one enum, so the compiler does not stop a trigger value from being
  // passed to OnGamepadStick.
  enum KeyType : int32_t { AXIS_LEFT = 0, AXIS_RIGHT = 1, LT = 2, RT = 3 };

  virtual void ConnectGamepad() const = 0;
  virtual void DisconnectGamepad() const = 0;
  virtual void OnGamepadKey(int key, bool down) const = 0;
  virtual void OnGamepadStick(const KeyType& control, int x, int y) const = 0;
  virtual void OnGamepadTrigger(const KeyType& control, int value, bool down) const = 0;

 protected:
  ~Gamepad() = default;
};

class TouchScreen {
 public:
  // Has no finger id; use TouchEx to tell several fingers apart.
  virtual void Touch(float x, float y, int eventType, int width, int height,
                     int64_t timestamp) const = 0;
  virtual void TouchEx(float x, float y, int eventType, int fingerId, int width, int height,
                       int64_t timestamp, float orientation, float pressure, float size,
                       float toolMajor, float toolMinor, float touchMajor,
                       float touchMinor) const = 0;

 protected:
  ~TouchScreen() = default;
};

}  // namespace velksdk
