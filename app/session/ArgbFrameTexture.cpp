/*
 * Keeps the latest video frame in a scene-graph texture, overwriting a GL texture of its own where
 * it can. show() tries that path first and otherwise has the window build a new texture from the
 * image. A failure to create the GL texture is remembered for the object's life, while an
 * unsuitable context, format or row length is judged anew for each frame. texture_ is the wrapper
 * handed out and native_ the GL name beneath it; the wrapper does not own the name, so each is
 * released separately.
 */
#include "ArgbFrameTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtQuick/qsgtexture_platform.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace {

// Puts back the texture binding and unpack state the scene graph had.
class UnpackState {
 public:
  explicit UnpackState(QOpenGLFunctions* gl) : gl_(gl) {
    gl_->glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    gl_->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    gl_->glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
  }
  ~UnpackState() {
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    gl_->glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
  }
  UnpackState(const UnpackState&) = delete;
  UnpackState& operator=(const UnpackState&) = delete;

 private:
  QOpenGLFunctions* gl_;
  GLint texture_ = 0;
  GLint alignment_ = 4;
  GLint rowLength_ = 0;
};

}  // namespace

ArgbFrameTexture::~ArgbFrameTexture() {
  delete texture_;
  dropNative();
}

QSGTexture* ArgbFrameTexture::show(QQuickWindow* window, const QImage& image) {
  // A null image leaves the previous picture in place.
  if (image.isNull()) return texture_;
  QOpenGLContext* context = nativeFailed_ ? nullptr : uploadContext(window);
  if (context && uploadInPlace(context, window, image)) return texture_;
  // Until setTexture runs, texture_ may still wrap the name dropped here, so nothing may use it in
  // between.
  dropNative();
  setTexture(window->createTextureFromImage(image));
  return texture_;
}

QOpenGLContext* ArgbFrameTexture::uploadContext(QQuickWindow* window) {
  QSGRendererInterface* renderer = window->rendererInterface();
  if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) return nullptr;
  auto* context =
      static_cast<QOpenGLContext*>(renderer->getResource(window, QSGRendererInterface::OpenGLContextResource));
  if (!context || context != QOpenGLContext::currentContext() || context->isOpenGLES()) return nullptr;
  return context;
}

bool ArgbFrameTexture::uploadInPlace(QOpenGLContext* context, QQuickWindow* window, const QImage& image) {
  const bool fourBytes = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
  // GL counts the row length in whole pixels, so the stride must divide by four.
  if (!fourBytes || image.bytesPerLine() % 4 != 0) return false;
  QOpenGLFunctions* gl = context->functions();
  // Declared before makeNative can bind anything, so that each return below restores the scene
  // graph's state.
  UnpackState keep(gl);
  if ((!native_ || nativeSize_ != image.size() || context_ != context) && !makeNative(context, window, image.size())) {
    nativeFailed_ = true;
    return false;
  }
  gl->glBindTexture(GL_TEXTURE_2D, native_);
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Skips row padding: a stride of 4352 bytes gives 1088 pixels, of which an image 1080 wide
  // uploads the first 1080.
  gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, image.bytesPerLine() / 4);
  gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                      image.constBits());
  return true;
}

bool ArgbFrameTexture::makeNative(QOpenGLContext* context, QQuickWindow* window, QSize size) {
  dropNative();
  QOpenGLFunctions* gl = context->functions();
  // Errors left by others, so the check below sees only ours (bounded: a lost context repeats its own).
  for (int i = 0; i < 8 && gl->glGetError() != GL_NO_ERROR; ++i) {
  }
  GLuint name = 0;
  gl->glGenTextures(1, &name);
  gl->glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete.
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Unsized, so that the driver stores it as the frames come (B,G,R,A) and each
  // upload is a plain copy; a sized RGBA8 makes it swizzle every pixel.
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  if (gl->glGetError() != GL_NO_ERROR) {
    gl->glDeleteTextures(1, &name);
    return false;
  }
  QSGTexture* wrapped = QNativeInterface::QSGOpenGLTexture::fromNative(name, window, size);
  if (!wrapped) {
    gl->glDeleteTextures(1, &name);
    return false;
  }
  // Recorded only on success; after a failure native_ stays 0, as dropNative left it.
  native_ = name;
  nativeSize_ = size;
  context_ = context;
  setTexture(wrapped);
  return true;
}

// The scene graph deletes its nodes with the window's context current; when it
// is not, the name goes with the context.
void ArgbFrameTexture::dropNative() {
  if (!native_) return;
  // context_ turns null when the context is destroyed, so a stale one is not called.
  if (context_ && context_ == QOpenGLContext::currentContext()) context_->functions()->glDeleteTextures(1, &native_);
  native_ = 0;
  nativeSize_ = QSize();
}

void ArgbFrameTexture::setTexture(QSGTexture* texture) {
  // Without this check, setting the same texture again would delete it and keep a dangling
  // pointer.
  if (texture == texture_) return;
  delete texture_;
  texture_ = texture;
}
