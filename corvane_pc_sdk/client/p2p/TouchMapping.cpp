/*
 * Maps a window point to the phone's picture for sessions that know the remote screen size. It
 * works out the drawn picture's size and offset in the window, makes the point relative to the
 * picture and turns it when the orientations differ. The returned size is that of the picture in
 * window pixels, with the sides swapped after a turn.
 */
#include "client/p2p/TouchMapping.h"

#include <algorithm>

namespace corvane::p2p {

PhoneSession::VideoPoint mapTouchToVideo(const PhoneSession::TouchPoint& point, int remoteWidth, int remoteHeight,
                                         int remoteRotation) {
  const float W = static_cast<float>(point.viewWidth);
  const float H = static_cast<float>(point.viewHeight);
  if (remoteWidth == 0 || remoteHeight == 0)
    return {static_cast<int>(point.x), static_cast<int>(point.y), point.viewWidth, point.viewHeight};

  const float vw = static_cast<float>(remoteWidth);
  const float vh = static_cast<float>(remoteHeight);
  const float rp = remoteRotation == 270 ? vw / vh : vh / vw;
  const float rv = std::max(W, H) / std::min(W, H);
  const bool wide = W > H;
  const bool fillWidth = (wide && rp > rv) || (!wide && rv > rp);

  float w = 0, h = 0, dx = 0, dy = 0;
  if (fillWidth) {
    w = W;
    h = wide ? W / rp : W * rp;
    dy = (H - h) * 0.5f;
  } else {
    h = H;
    w = wide ? H * rp : H / rp;
    dx = (W - w) * 0.5f;
  }
  const float lx = point.x - dx;
  const float ly = point.y - dy;
  if (remoteRotation == 0 && wide)
    return {static_cast<int>(h - ly), static_cast<int>(lx), static_cast<int>(h), static_cast<int>(w)};
  // A 1600x800 phone in a 300x700 window is drawn 300x600 with dy 50, so (100, 150) becomes (100,
  // 200) in 600x300.
  if (remoteRotation == 270 && !wide)
    return {static_cast<int>(ly), static_cast<int>(w - lx), static_cast<int>(h), static_cast<int>(w)};
  return {static_cast<int>(lx), static_cast<int>(ly), static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace corvane::p2p
