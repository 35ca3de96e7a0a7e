#include "VideoRenderItem.h"

#include <QThread>

void VideoRenderItem::setVideoRotation(double rotation) {
  if (qFuzzyCompare(rotation_, rotation)) return;
  rotation_ = rotation;
  update();
}

double VideoRenderItem::drawingAngle(const QSizeF&, const QSize& imageSize) const {
  return rotation_ - (imageSize.width() < imageSize.height() ? 0 : 270);
}

void VideoRenderItem::onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  if (QThread::currentThread() != thread()) {
    onFrame(frame);
    return;
  }
  if (frame && copyFrame(*frame)) showCopiedFrame();
}
