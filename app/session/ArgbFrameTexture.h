#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>

class QOpenGLContext;
class QQuickWindow;
class QSGTexture;

// A video item's picture as one texture kept while the frames keep their size.
// Under OpenGL it is a texture of our own, rewritten in place from each frame's
// B,G,R,A rows: no new texture, no conversion, one upload. Any other graphics
// interface gets a new texture per frame from the image. Render thread only.
class ArgbFrameTexture {
 public:
  ArgbFrameTexture() = default;
  ~ArgbFrameTexture();
  ArgbFrameTexture(const ArgbFrameTexture&) = delete;
  ArgbFrameTexture& operator=(const ArgbFrameTexture&) = delete;

  // Puts image into the texture and returns it; during the window's sync.
  QSGTexture* show(QQuickWindow* window, const QImage& image);
  QSGTexture* texture() const { return texture_; }

 private:
  // The window's context when it is current and takes desktop GL's BGRA uploads.
  static QOpenGLContext* uploadContext(QQuickWindow* window);
  bool uploadInPlace(QOpenGLContext* context, QQuickWindow* window, const QImage& image);
  bool makeNative(QOpenGLContext* context, QQuickWindow* window, QSize size);
  void dropNative();
  void setTexture(QSGTexture* texture);

  QSGTexture* texture_ = nullptr;
  unsigned int native_ = 0;  // GL name, ours to delete
  QSize nativeSize_;
  QPointer<QOpenGLContext> context_;
  bool nativeFailed_ = false;
};
