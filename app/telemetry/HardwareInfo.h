#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Facts about this computer for reports and the sign-in request, read once per process.
class HardwareInfo {
 public:
  struct Snapshot {
    QString cpu;     // processor model, or the architecture with " (model unavailable)"
    QString gpu;     // graphics adapters joined with "; ", or "unknown"
    QString memory;  // physical memory in bytes, decimal; "0" when unknown
  };

  static const Snapshot& snapshot();
  static QString cpu() { return snapshot().cpu; }
  static QString gpu() { return snapshot().gpu; }
  static QString memory() { return snapshot().memory; }

  // Sets "cpu", "gpu" and "memory" in params.
  static void applyTo(QMap<QString, QString>& params);

  // The cleaning and fallbacks, apart from where the raw texts come from.
  static Snapshot build(const QString& cpuText, const QStringList& gpuNames, const QString& memoryBytes);
  static QString clean(QString text, int limit);
};
