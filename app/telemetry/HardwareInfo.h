#pragma once

#include <QMap>
#include <QString>

// Facts about this computer for reports and the sign-in request, read once.
class HardwareInfo {
 public:
  static QString cpu();     // processor model name, or "unknown"
  static QString gpu();     // graphics adapter name, or "unknown"
  static QString memory();  // total memory in bytes, decimal; "0" when unknown

  // Sets "cpu", "gpu" and "memory" in params.
  static void applyTo(QMap<QString, QString>& params);
};
