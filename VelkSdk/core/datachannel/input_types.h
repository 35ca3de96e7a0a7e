#pragma once

namespace velksdk {

// Input enumerations of the session interface, as its callers pass them.
struct Mouse {
  enum MouseKeyType : int { Left = 0, Right = 1, Middle = 2, Forward = 3, Backward = 4 };
  enum CursorStyle : int { Standard = 0, DefaultHuge = 1 };
};

struct Gamepad {
  enum KeyType : int { LeftStick = 0, RightStick = 1, LeftTrigger = 2, RightTrigger = 3 };
};

}  // namespace velksdk
