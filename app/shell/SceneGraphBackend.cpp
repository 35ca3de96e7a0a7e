/*
 * Decides between Qt Quick's software renderer and OpenGL, and sets the graphics API only for
 * software. apply gathers the inputs, probing the OpenGL renderer just when neither environment
 * nor setting decides, and choose turns them into a name without side effects.
 */
#include "SceneGraphBackend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtDebug>

namespace {

const QString kSoftware = QStringLiteral("software");
const QString kOpenGl = QStringLiteral("opengl");

// What the user may write for either backend, as Qt spells them and in plain words.
QString named(const QString& value) {
  // Case and outer spaces do not count, so " GL " means opengl. An unknown word gives an empty
  // string, which choose can tell from a real choice.
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("software") || v == QLatin1String("sw")) return kSoftware;
  if (v == QLatin1String("opengl") || v == QLatin1String("rhi") || v == QLatin1String("gl")) return kOpenGl;
  return {};
}

}  // namespace

bool SceneGraphBackend::isSoftwareRasterizer(const QString& glRenderer) {
  const QString r = glRenderer.toLower();
  // Searched for inside the text because drivers add details around the name, as in "llvmpipe
  // (LLVM, 256 bits)".
  return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
         r.contains(QLatin1String("swiftshader"));
}

QString SceneGraphBackend::choose(const QString& environment, const QString& setting, const QString& glRenderer) {
  // Any non-blank environment value settles the matter: an unknown one such as "vulkan" reports
  // opengl, and the setting is not consulted.
  if (!environment.trimmed().isEmpty()) return named(environment).isEmpty() ? kOpenGl : named(environment);
  if (!named(setting).isEmpty()) return named(setting);
  return glRenderer.isEmpty() || isSoftwareRasterizer(glRenderer) ? kSoftware : kOpenGl;
}

QString SceneGraphBackend::probeGlRenderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  // The surface takes the format the context really got, as makeCurrent needs the two to be
  // compatible.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  // Copied while the context is current, since the string belongs to the OpenGL implementation.
  const QString renderer = text ? QString::fromLatin1(text) : QString();
  context.doneCurrent();
  return renderer;
}

QString SceneGraphBackend::apply(const QString& setting) {
  const QString environment = qEnvironmentVariable("QT_QUICK_BACKEND");
  if (!environment.trimmed().isEmpty()) {
    qInfo().noquote() << "scene graph backend from QT_QUICK_BACKEND:" << environment;
    return choose(environment, setting, {});
  }
  // The probe costs a context; a named setting needs none.
  const QString renderer = named(setting).isEmpty() ? probeGlRenderer() : QString();
  const QString choice = choose({}, setting, renderer);
  // OpenGL is Qt's own default here, so only the software choice is set.
  if (choice == kSoftware) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  qInfo().noquote() << QStringLiteral("scene graph backend %1 (OpenGL renderer: %2; setting: %3)")
                           .arg(choice, renderer.isEmpty() ? QStringLiteral("none") : renderer,
                                setting.isEmpty() ? QStringLiteral("none") : setting);
  return choice;
}
