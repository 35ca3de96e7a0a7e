#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickItem>

#include "corvane/VideoRenderSink.h"

// I420 frames drawn by the scene graph with a YUV material; turned by its rotation.
class VideoRenderItemNew : public QQuickItem, public corvane::VideoRenderSink {
  Q_OBJECT
  Q_PROPERTY(double rotation READ videoRotation WRITE setVideoRotation)
  Q_PROPERTY(bool hasVideo READ hasVideo WRITE setHasVideo NOTIFY hasVideoChanged)

 public:
  explicit VideoRenderItemNew(QQuickItem* parent = nullptr);

  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;

  double videoRotation() const { return rotation_; }
  void setVideoRotation(double rotation);
  bool hasVideo() const { return hasVideo_; }
  void setHasVideo(bool hasVideo);

  // Copies of the planes last accepted (for tests and diagnostics).
  QImage plane(int index) const;

 signals:
  void hasVideoChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;

 private:
  void showFrame();

  QImage planes_[3];
  mutable QMutex mutex_;
  double rotation_ = 0;
  bool hasVideo_ = false;
  bool framesDirty_ = false;
};
