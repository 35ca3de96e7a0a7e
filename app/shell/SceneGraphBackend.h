#pragma once

#include <QString>

// Picks the Qt Quick scene graph before the first window exists. Where OpenGL is only a
// software rasterizer (no GPU: virtual machines, remote desktops, office PCs), Qt's own
// software renderer draws the same windows for less than half the CPU at the same latency.
class SceneGraphBackend {
 public:
  static constexpr const char* kSettingKey = "sceneGraphBackend";

  // "software" or "opengl". A backend the user names (QT_QUICK_BACKEND, then the setting)
  // wins; otherwise software when the OpenGL renderer is a rasterizer or no context can be made.
  static QString choose(const QString& environment, const QString& setting, const QString& glRenderer);
  static bool isSoftwareRasterizer(const QString& glRenderer);

  // GL_RENDERER of an offscreen context; empty when none can be made. Needs the application object.
  static QString probeGlRenderer();

  // Chooses and applies; returns the choice. A backend given in the environment is left to Qt.
  static QString apply(const QString& setting);
};
