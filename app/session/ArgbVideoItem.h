#pragma once

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <atomic>
#include <memory>

#include "PackedDrawSize.h"
#include "corvane/VideoRenderSink.h"

class RenderPacer;
class WindowSight;

// What the two ARGB video items share: one ARGB copy of the newest frame,
// one outstanding repaint request at a time (frames are dropped meanwhile),
// and the first-paint marker fired once after the frame was swapped in.
// The frame is a texture the render thread uploads and the scene graph
// scales; paint() draws the same picture with a painter, for snapshots.
// While its window cannot be seen the item takes frames but asks for no
// rendering; it shows the newest one as soon as the window is seen again.
class ArgbVideoItem : public QQuickItem, public corvane::VideoRenderSink {
  Q_OBJECT
  Q_PROPERTY(bool hasVideo READ hasVideo WRITE setHasVideo NOTIFY hasVideoChanged)

 public:
  explicit ArgbVideoItem(QQuickItem* parent = nullptr);

  void paint(QPainter* painter);
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override;
  bool preferDropFrame() const override { return busy_.load(std::memory_order_acquire); }
  // The window pixels the picture took when last drawn, where the item takes
  // frames scaled to it.
  corvane::VideoDrawSize drawSize() const override;

  bool hasVideo() const { return hasVideo_; }
  void setHasVideo(bool hasVideo);
  Q_INVOKABLE quint64 frameCount() const { return frameCount_.load(); }
  Q_INVOKABLE qint64 lastFrameAgeMs() const;
  // The pixels of the picture held: a fitted one's, or the frame's.
  QSize pictureSize() const;

  // The angle the picture is drawn at in box, for an image of imageSize.
  virtual double drawingAngle(const QSizeF& box, const QSize& imageSize) const = 0;

 signals:
  void hasVideoChanged();

 protected:
  // Takes an acceptable ARGB frame as the picture (shared, copied only when its
  // rows cannot be an image's); false leaves the picture as it was.
  bool copyFrame(const std::shared_ptr<corvane::VideoFrame>& frame);
  // On the item's thread after a copy: shows the frame now.
  void showCopiedFrame();
  virtual void afterPaint() {}
  // Slow items share their window's renders (see RenderPacer).
  virtual bool pacedRendering() const { return false; }
  // Items whose frames come much larger than drawn ask for them scaled down.
  virtual bool takesScaledFrames() const { return false; }
  // Items whose frames come near their size fit each one, on the thread that
  // delivers it, to the pixels and turn the last one of its size was drawn at:
  // the window then draws it as it is, neither scaled nor turned, which a
  // software rasterizer pays for in every pixel of every render.
  virtual bool fitsFramesToDrawing() const { return false; }
  void itemChange(ItemChange change, const ItemChangeData& value) override;

  std::atomic<bool> busy_{false};

 private:
  void watchWindow(QQuickWindow* window);
  void handOnFirstPaint(std::shared_ptr<corvane::FirstVideoPaint> marker);
  // Takes the first-paint marker once the picture was drawn at a size.
  std::shared_ptr<corvane::FirstVideoPaint> takeFirstPaint(const QSizeF& drawn);

  // How a frame of a size was last drawn: its pixels and its turn.
  struct Drawing {
    QSize frame;
    QSize pixels;
    double angle = 0;
    bool upright = false;  // whether the fitted picture is then drawn unturned
  };
  // How the held frame's size is drawn in box (with mutex_ held).
  Drawing drawingOf(const QSizeF& box, qreal pixelRatio) const;
  QRectF onWholePixels(const QRectF& box, const QSize& image, qreal pixelRatio, double angle) const;
  // The frame's picture fitted to drawing, or a null image when it cannot be.
  QImage fitted(const QImage& frame, const Drawing& drawing) const;

  QImage image_;
  QSize frameSize_;     // of the frame image_ was made from
  Drawing lastDrawing_;
  bool imageChanged_ = false;  // since the last texture was made
  std::shared_ptr<corvane::FirstVideoPaint> firstPaint_;
  mutable QMutex mutex_;
  bool hasVideo_ = false;
  QPointer<WindowSight> sight_;
  QPointer<RenderPacer> pacer_;
  QMetaObject::Connection sightWatch_;
  std::atomic<quint64> frameCount_{0};
  PackedDrawSize drawSize_;
  std::atomic<qint64> lastFrameTimeMs_{0};
};
