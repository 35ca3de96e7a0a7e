/*
 * Picks a tile's angle from its rotation and the frame's shape, ignoring the box, and routes
 * replayed frames by calling thread.
 */
#include "VideoRenderItem.h"

#include "FittedPicture.h"

#include <QThread>

void VideoRenderItem::setVideoRotation(double rotation) {
  if (qFuzzyCompare(rotation_, rotation)) return;
  rotation_ = rotation;
  update();
}

double VideoRenderItem::drawingAngle(const QSizeF&, const QSize& imageSize) const {
  return tileDrawingAngle(rotation_, QSizeF(imageSize));
}

void VideoRenderItem::onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  // Off the item's thread, a replay takes the ordinary frame path.
  if (QThread::currentThread() != thread()) {
    onFrame(frame);
    return;
  }
  if (frame && copyFrame(frame)) showCopiedFrame();
}
