/*
 * Turns a point in the window into a point on the remote picture. It first works out where the
 * picture sits when fitted centred into the window with its proportions kept, then takes the bar
 * offset away, and last turns the point by the reported rotation. It keeps no state.
 */
#include "client/velk/VelkTouchMapping.h"

#include <algorithm>

namespace corvane {

PhoneSession::VideoPoint mapVelkTouch(const VelkRemoteScreen& screen, const PhoneSession::TouchPoint& point) {
  const float x = point.x;
  const float y = point.y;
  const int w = point.viewWidth;
  const int h = point.viewHeight;
  // With no size reported yet, the point goes out unscaled, with the window's size as the
  // picture's.
  if (screen.width == 0 || screen.height == 0) return {static_cast<int>(x), static_cast<int>(y), w, h};
  const int W = screen.width;
  const int H = screen.height;
  const int R = screen.rotation;
  const float shortSide = static_cast<float>(std::min(W, H));
  const float longSide = static_cast<float>(std::max(W, H));
  // Frames can arrive wide although the reported size is tall, so the frame's shape has a say too.
  const bool wideFrame = screen.frameWidth > 0 && screen.frameHeight > 0 && screen.frameWidth > screen.frameHeight;
  const bool rotatedWide = (R == 0 || R == 180) && (W > H || (W < H && wideFrame));
  const bool sideWide = (R == 90 || R == 270) && wideFrame;

  const bool landscape = w > h;
  const float windowRatio = static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
  const float remoteRatio = longSide / shortSide;
  // Window 1000x500 is 2.0, remote 1920x1080 is 1.78: height is the limit, cw is about 889 and ox
  // about 55.
  const bool fitWidth = landscape ? windowRatio < remoteRatio : windowRatio > remoteRatio;
  float cw, ch, ox, oy;
  if (fitWidth) {
    cw = static_cast<float>(w);
    ch = landscape ? cw / remoteRatio : cw * remoteRatio;
    ox = 0;
    oy = (static_cast<float>(h) - ch) * 0.5f;
  } else {
    ch = static_cast<float>(h);
    cw = landscape ? ch * remoteRatio : ch / remoteRatio;
    oy = 0;
    ox = (static_cast<float>(w) - cw) * 0.5f;
  }
  const float px = x - ox;
  const float py = y - oy;
  enum Transform { I, F, A, B };
  Transform t = I;
  if (R == 0 || R == 180) {
    const bool zero = R == 0;
    if (rotatedWide) {
      t = zero ? (landscape ? I : A) : (landscape ? F : B);
    } else {
      t = zero ? (landscape ? B : I) : (landscape ? A : F);
    }
  } else if (R == 90) {
    t = sideWide ? (landscape ? I : B) : (landscape ? B : F);
  } else if (R == 270) {
    t = sideWide ? (landscape ? I : A) : (landscape ? A : I);
  }
  auto out = [](float a, float b, float c, float d) {
    return PhoneSession::VideoPoint{static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                                    static_cast<int>(d)};
  };
  // With cw 450 and ch 800, A sends corner (0, 0) to (0, 450) of an 800x450 picture.
  switch (t) {
    case F: return out(cw - px, ch - py, cw, ch);
    case A: return out(py, cw - px, ch, cw);
    case B: return out(ch - py, px, ch, cw);
    default: return out(px, py, cw, ch);
  }
}

}  // namespace corvane
