#pragma once

#include <QString>
#include <QVariantMap>

// The build constants: version, build time (YYYY-MM-DD HH:MM) and commit.
class BuildInfo {
 public:
  static QString version();
  static QString buildTime();
  static QString commit();
  // {version, buildTime, commit} for the root context.
  static QVariantMap toMap();
  // One compact JSON line: buildTime, commit, version.
  static QByteArray toJsonLine();
};
