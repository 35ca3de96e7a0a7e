/*
 * Copies the planes of incoming I420 frames and lets the scene graph draw them as one textured
 * quad. onFrame fills planes_ and sets framesDirty_ under mutex_, showFrame asks for a repaint on
 * the item's thread, and updatePaintNode takes the planes and clears the flag. Frames that arrive
 * between two paints overwrite each other, so the newest is drawn.
 */
#include "VideoRenderItemNew.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTransformNode>
#include <QThread>
#include <cmath>
#include <cstring>

#include "FittedPicture.h"
#include "UiPost.h"
#include "VideoYuvMaterial.h"

namespace {

// Copies rows of a plane into a Grayscale8 image of width x height.
void copyPlane(QImage& image, const uint8_t* source, int stride, int width, int height) {
  // The buffer is kept while the size stays the same.
  if (image.width() != width || image.height() != height || image.format() != QImage::Format_Grayscale8) {
    image = QImage(width, height, QImage::Format_Grayscale8);
  }
  // A frame 1 pixel wide has a chroma width of 0, which gives a null image.
  if (image.isNull()) return;
  // QImage pads rows to 4 bytes: a width of 6 gives 8 bytes per line, so a source stride of 8
  // allows a single copy. bits() and scanLine() detach first, so images already handed out keep
  // their picture.
  if (image.bytesPerLine() == stride) {
    std::memcpy(image.bits(), source, static_cast<size_t>(stride) * height);
    return;
  }
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.scanLine(row), source + static_cast<size_t>(row) * stride, static_cast<size_t>(width));
  }
}

}  // namespace

VideoRenderItemNew::VideoRenderItemNew(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void VideoRenderItemNew::setVideoRotation(double rotation) {
  if (qFuzzyCompare(rotation_, rotation)) return;
  rotation_ = rotation;
  update();
}

void VideoRenderItemNew::setHasVideo(bool hasVideo) {
  if (hasVideo_ == hasVideo) return;
  hasVideo_ = hasVideo;
  emit hasVideoChanged();
}

QImage VideoRenderItemNew::plane(int index) const {
  QMutexLocker lock(&mutex_);
  return index >= 0 && index < 3 ? planes_[index] : QImage();
}

void VideoRenderItemNew::onFrame(std::shared_ptr<corvane::VideoFrame>& frame) {
  if (!frame || frame->format != corvane::I420) return;
  const corvane::VideoFrame& f = *frame;
  const int chromaWidth = f.width / 2;
  const int chromaHeight = f.height / 2;
  // Every plane must hold stride * height bytes, computed in 64 bits against overflow. A tightly
  // packed 640x480 frame needs 307200 bytes of luma and 76800 for each chroma plane.
  if (f.width < 1 || f.height < 1 || !f.data[0] || !f.data[1] || !f.data[2] || f.stride[0] < f.width ||
      f.stride[1] < chromaWidth || f.stride[2] < chromaWidth ||
      static_cast<qint64>(f.size[0]) < qint64(f.stride[0]) * f.height ||
      static_cast<qint64>(f.size[1]) < qint64(f.stride[1]) * chromaHeight ||
      static_cast<qint64>(f.size[2]) < qint64(f.stride[2]) * chromaHeight) {
    return;
  }
  {
    QMutexLocker lock(&mutex_);
    copyPlane(planes_[0], f.data[0], f.stride[0], f.width, f.height);
    copyPlane(planes_[1], f.data[1], f.stride[1], chromaWidth, chromaHeight);
    copyPlane(planes_[2], f.data[2], f.stride[2], chromaWidth, chromaHeight);
    framesDirty_ = true;
  }
  // The signal and update() belong on the item's thread, so a frame from another thread posts the
  // call.
  if (QThread::currentThread() == thread()) {
    showFrame();
  } else {
    postTo(this, [this] { showFrame(); });
  }
}

void VideoRenderItemNew::showFrame() {
  setHasVideo(true);
  update();
}

// The scene graph calls this with the GUI thread blocked, so rotation_ and the item's size are
// read without a lock. The planes still need one, as onFrame may run on a third thread.
QSGNode* VideoRenderItemNew::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (!win) return oldNode;
  QImage images[3];
  bool dirty = false;
  {
    QMutexLocker lock(&mutex_);
    if (planes_[0].isNull() || planes_[1].isNull() || planes_[2].isNull()) {
      delete oldNode;
      return nullptr;
    }
    // These copies share the pixel data, so the lock is held briefly and the textures are made
    // outside it.
    for (int i = 0; i < 3; ++i) images[i] = planes_[i];
    dirty = framesDirty_;
    framesDirty_ = false;
  }
  auto* transform = dynamic_cast<QSGTransformNode*>(oldNode);
  if (!transform) {
    delete oldNode;
    transform = new QSGTransformNode;
  }
  auto* geometryNode = dynamic_cast<QSGGeometryNode*>(transform->firstChild());
  if (!geometryNode) {
    transform->removeAllChildNodes();
    geometryNode = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    geometryNode->setGeometry(geometry);
    // The two ownership flags make the node delete its geometry and material along with itself.
    geometryNode->setFlag(QSGNode::OwnsGeometry);
    geometryNode->setMaterial(new VideoYuvMaterial);
    geometryNode->setFlag(QSGNode::OwnsMaterial);
    transform->appendChildNode(geometryNode);
  }
  auto* material = static_cast<VideoYuvMaterial*>(geometryNode->material());
  // The planes are re-made for every new picture: the scene graph uploads a
  // texture's image once.
  if (dirty || !material->plane(0)) {
    // A newly built node has no textures even if framesDirty_ was cleared earlier, so an empty
    // plane 0 also leads here.
    for (int i = 0; i < 3; ++i) {
      QSGTexture* texture = win->createTextureFromImage(images[i]);
      texture->setFiltering(QSGTexture::Linear);
      material->setPlane(i, texture);
    }
    material->uploadPending = true;
    geometryNode->markDirty(QSGNode::DirtyMaterial);
  }

  const double w = images[0].width();
  const double h = images[0].height();
  const double angle = tileDrawingAngle(rotation_, QSizeF(w, h));
  const QSizeF drawn = fittedSize(QSizeF(width(), height()), QSizeF(w, h), angle);
  const QRectF box(0, 0, width(), height());
  // The quad is laid out unturned and centred; the matrix then turns it about the same centre, so
  // a resize or new rotation needs no new textures.
  QSGGeometry::updateTexturedRectGeometry(geometryNode->geometry(), centredRect(box, drawn), QRectF(0, 0, 1, 1));
  transform->setMatrix(turnAboutCentre(box, angle));
  geometryNode->markDirty(QSGNode::DirtyGeometry);
  return transform;
}
