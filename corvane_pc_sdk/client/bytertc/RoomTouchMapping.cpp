/*
 * Converts a touch in the video view into phone coordinates by fitting the picture into the view,
 * taking off the offset of the bars and, where view and phone differ in orientation, turning the
 * point by a quarter. The result pairs the point with the picture's size in view pixels, not the
 * phone's own size, so the coordinates are relative to that size.
 */
#include "client/bytertc/RoomTouchMapping.h"

#include <algorithm>

namespace corvane {

PhoneSession::VideoPoint mapRoomTouch(const PhoneSession::TouchPoint& point, const PhoneScreenGeometry& screen) {
  const int vw = point.viewWidth, vh = point.viewHeight;
  if (screen.width == 0 || screen.height == 0 || vw <= 0 || vh <= 0)
    return {int(point.x), int(point.y), vw, vh};
  const float W = float(screen.width), H = float(screen.height);
  const bool landscapeView = vw > vh;
  const float viewRatio = float(std::max(vw, vh)) / float(std::min(vw, vh));
  const float phoneRatio = screen.rotation == 270 ? W / H : H / W;
  const bool fillWidth = landscapeView ? phoneRatio > viewRatio : viewRatio > phoneRatio;
  float contentWidth, contentHeight, offsetX, offsetY;
  if (fillWidth) {
    contentWidth = float(vw);
    contentHeight = landscapeView ? float(vw) / phoneRatio : float(vw) * phoneRatio;
    offsetX = 0;
    offsetY = (float(vh) - contentHeight) / 2;
  } else {
    contentHeight = float(vh);
    contentWidth = landscapeView ? float(vh) * phoneRatio : float(vh) / phoneRatio;
    offsetY = 0;
    offsetX = (float(vw) - contentWidth) / 2;
  }
  const float lx = point.x - offsetX, ly = point.y - offsetY;
  if (screen.rotation == 0 && !landscapeView) return {int(lx), int(ly), int(contentWidth), int(contentHeight)};
  // In an 800x360 view an 800x1600 phone is drawn 720x360 with bars of 40, so the view point (40,
  // 0) becomes (360, 0) in 360x720.
  if (screen.rotation == 0) return {int(contentHeight - ly), int(lx), int(contentHeight), int(contentWidth)};
  if (screen.rotation == 270 && !landscapeView)
    return {int(ly), int(contentWidth - lx), int(contentHeight), int(contentWidth)};
  return {int(lx), int(ly), int(contentWidth), int(contentHeight)};
}

}  // namespace corvane
