/*
 * Keeps the inputs of the drawing angle and derives the angle from them and the shapes of box and
 * frame. Each setter skips an unchanged value, otherwise asks for a repaint and then signals.
 */
#include "VideoRenderItemEx.h"

namespace {

// Shifted by 1 because qFuzzyCompare has no tolerance around 0.
bool near(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }

}  // namespace

void VideoRenderItemEx::setStreamRotation(double rotation) {
  if (qFuzzyCompare(streamRotation_, rotation)) return;
  streamRotation_ = rotation;
  update();
  emit streamRotationChanged();
}

void VideoRenderItemEx::setWidePortraitRemote(bool wide) {
  if (widePortraitRemote_ == wide) return;
  widePortraitRemote_ = wide;
  update();
  emit widePortraitRemoteChanged();
}

void VideoRenderItemEx::setRemoteLogicalWidth(int width) {
  if (remoteLogicalWidth_ == width) return;
  remoteLogicalWidth_ = width;
  update();
  emit remoteLogicalWidthChanged();
}

void VideoRenderItemEx::setRemoteLogicalHeight(int height) {
  if (remoteLogicalHeight_ == height) return;
  remoteLogicalHeight_ = height;
  update();
  emit remoteLogicalHeightChanged();
}

double VideoRenderItemEx::drawingAngle(const QSizeF& box, const QSize& imageSize) const {
  const double r = streamRotation_;
  const bool boxLandscape = box.width() > box.height();
  const bool frameLandscape = imageSize.width() > imageSize.height();
  const bool upright = near(r, 0) || near(r, 180);
  const bool wide = widePortraitRemote_ && upright;
  // Logical sizes count only once both are set above 0.
  const bool narrowLogical = remoteLogicalWidth_ > 0 && remoteLogicalHeight_ > 0 && frameLandscape &&
                             remoteLogicalWidth_ < remoteLogicalHeight_;
  const bool b = wide || narrowLogical;
  if (near(r, 90)) {
    if (frameLandscape) return boxLandscape ? 0 : 270;
    return boxLandscape ? 270 : 180;
  }
  if (near(r, 270)) {
    if (frameLandscape) return boxLandscape ? 0 : 90;
    return boxLandscape ? 90 : 0;
  }
  // A 1280x720 frame with logical size 720x1280 sets b, so a portrait box gives 90 instead of 0.
  if (near(r, 0)) return boxLandscape ? (b ? 0 : 270) : (b ? 90 : 0);
  if (near(r, 180)) return boxLandscape ? (b ? 180 : 90) : (b ? 270 : 180);
  // Angles are not normalised: -90 ends here, not at 270.
  return 0;
}
