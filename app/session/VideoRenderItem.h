#pragma once

#include "ArgbVideoItem.h"

// The device grid's tile picture: ARGB frames turned by the tile's rotation.
class VideoRenderItem : public ArgbVideoItem {
  Q_OBJECT
  Q_PROPERTY(double rotation READ videoRotation WRITE setVideoRotation)

 public:
  explicit VideoRenderItem(QQuickItem* parent = nullptr) : ArgbVideoItem(parent) {}

  // A replay on the item's thread is shown at once.
  void onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;

  double videoRotation() const { return rotation_; }
  void setVideoRotation(double rotation);

  double drawingAngle(const QSizeF& box, const QSize& imageSize) const override;

 protected:
  // A tile shows a picture a second: it renders with its window's other tiles.
  bool pacedRendering() const override { return true; }
  // A preview comes near the tile's size: the tile fits it itself, keeping its marks.
  bool fitsFramesToDrawing() const override { return true; }

 private:
  double rotation_ = 0;
};
