#pragma once

#include "client/PhoneSession.h"

namespace corvane {

// What the window knows of the remote screen: its size and rotation as last
// reported, and the size of the last decoded frame.
struct VelkRemoteScreen {
  int width = 0;
  int height = 0;
  int rotation = 0;
  int frameWidth = 0;
  int frameHeight = 0;
};

// A window point to the remote picture: the point and the picture's size.
PhoneSession::VideoPoint mapVelkTouch(const VelkRemoteScreen& screen, const PhoneSession::TouchPoint& point);

}  // namespace corvane
