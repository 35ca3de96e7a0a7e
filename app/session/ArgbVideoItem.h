#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickPaintedItem>
#include <atomic>
#include <memory>

#include "corvane/VideoRenderSink.h"

// What the two painted video items share: one ARGB copy of the newest frame,
// one outstanding repaint request at a time (frames are dropped meanwhile),
// and the first-paint marker fired once after the painted frame was swapped in.
// An item that shows its frame as a texture has the render thread upload it
// (painting happens in the scene graph's sync, which holds the interface
// thread); paint() draws the same picture with a painter.
class ArgbVideoItem : public QQuickPaintedItem, public corvane::VideoRenderSink {
  Q_OBJECT
  Q_PROPERTY(bool hasVideo READ hasVideo WRITE setHasVideo NOTIFY hasVideoChanged)

 public:
  explicit ArgbVideoItem(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;
  bool preferDropFrame() const override { return busy_.load(std::memory_order_acquire); }

  bool hasVideo() const { return hasVideo_; }
  void setHasVideo(bool hasVideo);
  Q_INVOKABLE quint64 frameCount() const { return frameCount_.load(); }
  Q_INVOKABLE qint64 lastFrameAgeMs() const;

  // The angle the picture is drawn at in box, for an image of imageSize.
  virtual double drawingAngle(const QSizeF& box, const QSize& imageSize) const = 0;

 signals:
  void hasVideoChanged();

 protected:
  // Copies an acceptable ARGB frame into the image; false leaves it as it was.
  bool copyFrame(const corvane::VideoFrame& frame);
  // On the item's thread after a copy: shows the frame now.
  void showCopiedFrame();
  virtual void afterPaint() {}
  // True: the frame is a texture node; false: the painted item's own node.
  virtual bool showsAsTexture() const { return false; }

  std::atomic<bool> busy_{false};

 private:
  void handOnFirstPaint(std::shared_ptr<corvane::FirstVideoPaint> marker);
  // Takes the first-paint marker once the picture was drawn at a size.
  std::shared_ptr<corvane::FirstVideoPaint> takeFirstPaint(const QSizeF& drawn);

  QImage image_;
  bool imageChanged_ = false;  // since the last texture was made
  std::shared_ptr<corvane::FirstVideoPaint> firstPaint_;
  mutable QMutex mutex_;
  bool hasVideo_ = false;
  std::atomic<quint64> frameCount_{0};
  std::atomic<qint64> lastFrameTimeMs_{0};
};
