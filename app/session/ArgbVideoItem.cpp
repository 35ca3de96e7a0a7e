#include "ArgbVideoItem.h"

#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ArgbFrameTexture.h"
#include "FittedPicture.h"
#include "RenderPacer.h"
#include "UiPost.h"
#include "WindowSight.h"

namespace {

constexpr int kMaxSide = 4096;

// The picture turned about the item's centre; owns the frame's texture.
class VideoPictureNode : public QSGTransformNode {
 public:
  explicit VideoPictureNode(QSGImageNode* image) : image_(image) {
    image_->setFiltering(QSGTexture::Linear);
    appendChildNode(image_);
  }
  QSGImageNode* image() const { return image_; }
  void show(QQuickWindow* window, const QImage& picture) {
    QSGTexture* texture = frame_.show(window, picture);
    if (texture && texture != image_->texture()) image_->setTexture(texture);
  }
  bool hasTexture() const { return frame_.texture() != nullptr; }

 private:
  QSGImageNode* image_;
  ArgbFrameTexture frame_;
};

}  // namespace

ArgbVideoItem::ArgbVideoItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void ArgbVideoItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watchWindow(value.window);
  QQuickItem::itemChange(change, value);
}

void ArgbVideoItem::watchWindow(QQuickWindow* window) {
  disconnect(sightWatch_);
  pacer_ = pacedRendering() ? RenderPacer::of(window) : nullptr;
  sight_ = WindowSight::of(window);
  if (!sight_) return;
  sightWatch_ = connect(sight_, &WindowSight::seenChanged, this, [this](bool seen) {
    if (seen) update();
  });
}

void ArgbVideoItem::setHasVideo(bool hasVideo) {
  if (hasVideo_ == hasVideo) return;
  hasVideo_ = hasVideo;
  emit hasVideoChanged();
}

corvane::VideoDrawSize ArgbVideoItem::drawSize() const {
  if (!takesScaledFrames()) return {};
  return drawSize_.load();
}

qint64 ArgbVideoItem::lastFrameAgeMs() const {
  const qint64 last = lastFrameTimeMs_.load();
  return last == 0 ? -1 : QDateTime::currentMSecsSinceEpoch() - last;
}

namespace {

// The frame's pixels as an image that keeps the frame alive: the texture
// uploads from the frame itself.
QImage imageOver(const std::shared_ptr<corvane::VideoFrame>& frame) {
  auto* keep = new std::shared_ptr<corvane::VideoFrame>(frame);
  return QImage(
      frame->data[0], frame->width, frame->height, frame->stride[0], QImage::Format_RGB32,
      [](void* kept) { delete static_cast<std::shared_ptr<corvane::VideoFrame>*>(kept); }, keep);
}

}  // namespace

bool ArgbVideoItem::copyFrame(const std::shared_ptr<corvane::VideoFrame>& shared) {
  const corvane::VideoFrame& frame = *shared;
  const int width = frame.width;
  const int height = frame.height;
  const int stride = frame.stride[0];
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || frame.format != corvane::ARGB ||
      !frame.data[0] || stride < 4 * width || static_cast<qint64>(frame.size[0]) < qint64(height) * stride) {
    return false;
  }
  const QSize size(width, height);
  QImage picture;
  if (fitsFramesToDrawing() && stride % 4 == 0) {
    Drawing drawing;
    {
      QMutexLocker lock(&mutex_);
      drawing = lastDrawing_;
    }
    // Outside the lock: the window's renders read the picture held meanwhile.
    if (drawing.frame == size) {
      try {
        picture = fitted(imageOver(shared), drawing);
      } catch (const std::bad_alloc&) {
        picture = QImage();
      }
    }
  }
  {
    QMutexLocker lock(&mutex_);
    try {
      if (!picture.isNull()) {
        image_ = std::move(picture);
      } else if (stride % 4 == 0) {
        // The sender hands over a frame of its own and does not write it again
        // while it is held here.
        image_ = imageOver(shared);
      } else {
        if (image_.width() != width || image_.height() != height || image_.format() != QImage::Format_RGB32 ||
            !image_.isDetached() || image_.constBits() == frame.data[0]) {
          image_ = QImage(width, height, QImage::Format_RGB32);
          if (image_.isNull()) return false;
        }
        for (int row = 0; row < height; ++row) {
          std::memcpy(image_.scanLine(row), frame.data[0] + static_cast<size_t>(row) * stride,
                      static_cast<size_t>(4 * width));
        }
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    frameSize_ = size;
    firstPaint_ = frame.firstPaint;
    imageChanged_ = true;
  }
  frameCount_.fetch_add(1);
  lastFrameTimeMs_.store(QDateTime::currentMSecsSinceEpoch());
  return true;
}

QImage ArgbVideoItem::fitted(const QImage& frame, const Drawing& drawing) const {
  if (!drawing.upright || drawing.pixels.isEmpty() || frame.isNull()) return QImage();
  const bool turned = !qFuzzyIsNull(std::fmod(drawing.angle, 360.0));
  if (!turned && drawing.pixels == frame.size()) return QImage();  // drawn as it comes
  QImage picture = frame;
  if (drawing.pixels != frame.size()) {
    // Blended between neighbours as the window would have scaled it: an averaging
    // scaler smears the phone's one-block marks further.
    picture = QImage(drawing.pixels, QImage::Format_RGB32);
    if (picture.isNull()) return QImage();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(drawing.pixels)), frame);
  }
  if (turned) picture = picture.transformed(QTransform().rotate(drawing.angle));
  return picture.format() == QImage::Format_RGB32 ? picture : QImage();
}

QSize ArgbVideoItem::pictureSize() const {
  QMutexLocker lock(&mutex_);
  return image_.size();
}

void ArgbVideoItem::showCopiedFrame() {
  busy_.store(false, std::memory_order_release);
  // The first picture shows at once: who sees hasVideo turn true may look at
  // the item next.
  const bool first = !hasVideo_;
  setHasVideo(true);
  if (sight_ && !sight_->seen()) return;
  if (pacer_ && !first) pacer_->requestUpdate(this);
  else update();
}

void ArgbVideoItem::onFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  if (!frame) return;
  if (busy_.exchange(true, std::memory_order_acq_rel)) return;
  if (!copyFrame(frame)) {
    busy_.store(false, std::memory_order_release);
    return;
  }
  if (!postTo(this, [this] { showCopiedFrame(); })) busy_.store(false, std::memory_order_release);
}

void ArgbVideoItem::paint(QPainter* painter) {
  std::shared_ptr<corvane::FirstVideoPaint> marker;
  {
    QMutexLocker lock(&mutex_);
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = boundingRect();
    const QSizeF drawn = drawFitted(painter, box, image_, drawingAngle(box.size(), image_.size()));
    marker = takeFirstPaint(drawn);
  }
  if (marker) handOnFirstPaint(std::move(marker));
  afterPaint();
}

std::shared_ptr<corvane::FirstVideoPaint> ArgbVideoItem::takeFirstPaint(const QSizeF& drawn) {
  if (!firstPaint_ || drawn.width() <= 0 || drawn.height() <= 0) return nullptr;
  return std::move(firstPaint_);
}

// Where a frame of the pixels it takes is drawn: at its own size, a pixel or
// two off the fitted one, centred, and an upright one on whole window pixels.
// Any other size or a place between pixels makes the rasterizer scale the
// picture in every render.
QRectF ArgbVideoItem::onWholePixels(const QRectF& box, const QSize& image, qreal pixelRatio, double angle) const {
  const QRectF rect = centredRect(box, QSizeF(image) / pixelRatio);
  if (!qFuzzyIsNull(std::fmod(angle, 360.0))) return rect;
  const QPointF inWindow = mapToScene(rect.topLeft()) * pixelRatio;
  const QPointF off(inWindow.x() - std::round(inWindow.x()), inWindow.y() - std::round(inWindow.y()));
  return rect.translated(-off / pixelRatio);
}

// Runs on the render thread while the interface thread waits: a changed frame
// is uploaded into the node's kept texture here, from the shared image.
QSGNode* ArgbVideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  QImage image;
  bool changed = false;
  std::shared_ptr<corvane::FirstVideoPaint> marker;
  const QRectF box = boundingRect();
  double angle = 0;
  QSizeF drawn;
  {
    QMutexLocker lock(&mutex_);
    if (!image_.isNull()) {
      angle = drawingAngle(box.size(), image_.size());
      drawn = fittedSize(box.size(), QSizeF(image_.size()), angle);
    }
    if (!win || image_.isNull() || drawn.isEmpty()) {
      delete oldNode;
      return nullptr;
    }
    if (fitsFramesToDrawing()) lastDrawing_ = drawingOf(box.size(), win->effectiveDevicePixelRatio());
    image = image_;
    changed = imageChanged_;
    imageChanged_ = false;
    marker = takeFirstPaint(drawn);
  }
  auto* node = static_cast<VideoPictureNode*>(oldNode);
  if (!node) node = new VideoPictureNode(win->createImageNode());
  if (changed || !node->hasTexture()) node->show(win, image);
  const QSizeF pixels = drawn * win->effectiveDevicePixelRatio();
  drawSize_.store({static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height()))});
  // A frame scaled to the pixels it takes needs no blending of neighbours,
  // which a software rasterizer pays for in every pixel of every frame.
  const bool asDrawn = std::abs(pixels.width() - image.width()) <= 2 && std::abs(pixels.height() - image.height()) <= 2;
  node->image()->setFiltering(asDrawn ? QSGTexture::Nearest : QSGTexture::Linear);
  node->image()->setSourceRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
  node->image()->setRect(asDrawn ? onWholePixels(box, image.size(), win->effectiveDevicePixelRatio(), angle)
                                 : centredRect(box, drawn));
  node->setMatrix(turnAboutCentre(box, angle));
  if (marker) handOnFirstPaint(std::move(marker));
  afterPaint();
  return node;
}

ArgbVideoItem::Drawing ArgbVideoItem::drawingOf(const QSizeF& box, qreal pixelRatio) const {
  Drawing drawing;
  if (frameSize_.isEmpty()) return drawing;
  drawing.frame = frameSize_;
  drawing.angle = drawingAngle(box, frameSize_);
  const QSizeF pixels = fittedSize(box, QSizeF(frameSize_), drawing.angle) * pixelRatio;
  drawing.pixels = QSize(std::max(1, qRound(pixels.width())), std::max(1, qRound(pixels.height())));
  // Only quarter turns keep every pixel; the fitted picture must itself be drawn unturned.
  if (!qFuzzyIsNull(std::fmod(drawing.angle, 90.0))) return drawing;
  const QSize turned = qFuzzyIsNull(std::fmod(drawing.angle, 180.0)) ? drawing.pixels : drawing.pixels.transposed();
  drawing.upright = qFuzzyIsNull(std::fmod(drawingAngle(box, turned), 360.0));
  return drawing;
}

void ArgbVideoItem::handOnFirstPaint(std::shared_ptr<corvane::FirstVideoPaint> marker) {
  QQuickWindow* w = window();
  if (!w) return;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(
      w, &QQuickWindow::frameSwapped, w,
      [connection, marker] {
        QObject::disconnect(*connection);
        if (!marker->painted.exchange(true) && marker->onPainted) marker->onPainted();
      },
      Qt::DirectConnection);
}
