/*
 * Turns a touch in view pixels into a pixel of the phone's W x H frame. mapVornTouch settles the
 * rotation, through shownRotation when the point asks for it, fits the turned frame into the view,
 * and turns the point back.
 */
#include "client/vorn/VornTouch.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

// A portrait frame with R 0 in a landscape view gives 270; a square frame or view counts as
// portrait.
int shownRotation(int W, int H, int R, bool viewLandscape) {
  if (W > H) {
    if (R == 90 || R == 270) return viewLandscape ? 0 : R;
    return viewLandscape ? R : (R + 90) % 360;
  }
  if (R == 90) return viewLandscape ? 90 : 0;
  if (R == 180) return viewLandscape ? 90 : 180;
  if (R == 270) return viewLandscape ? 270 : 180;
  return viewLandscape ? 270 : 0;
}

double unit(double value) { return std::isnan(value) || value < 0 ? 0.0 : std::min(value, 1.0); }

}  // namespace

PhoneSession::VideoPoint mapVornTouch(const PhoneSession::TouchPoint& point, int W, int H, int R) {
  const int vw = point.viewWidth;
  const int vh = point.viewHeight;
  if (W <= 0 || H <= 0 || vw <= 0 || vh <= 0)
    return {static_cast<int>(point.x), static_cast<int>(point.y), vw, vh};
  if (point.autoOrient) R = shownRotation(W, H, R, vw > vh);
  const bool quarter = R == 90 || R == 270;
  const double fw = quarter ? H : W;
  const double fh = quarter ? W : H;
  const double s = std::min(vw / fw, vh / fh);
  const double cw = fw * s;
  const double ch = fh * s;
  const double ox = (vw - cw) * 0.5;
  const double oy = (vh - ch) * 0.5;
  double u = unit((static_cast<double>(point.x) - ox) / cw);
  double v = unit((static_cast<double>(point.y) - oy) / ch);
  // With W 1080, H 1920 and R 90 in a 1920 x 1080 view, point (480, 270) gives u and v 0.25, then
  // 0.25 and 0.75, so pixel (270, 1440).
  if (R == 90) {
    const double t = u;
    u = v;
    v = 1 - t;
  } else if (R == 180) {
    u = 1 - u;
    v = 1 - v;
  } else if (R == 270) {
    const double t = u;
    u = 1 - v;
    v = t;
  }
  const int x = std::clamp(static_cast<int>(W * u), 0, W - 1);
  const int y = std::clamp(static_cast<int>(H * v), 0, H - 1);
  return {x, y, W, H};
}

}  // namespace corvane
