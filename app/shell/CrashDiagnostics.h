#pragma once

#include <QObject>
#include <QTimer>

#include "CrashBreadcrumbs.h"

class QQuickWindow;
class QWindow;

// Leaves breadcrumbs of every Quick window's life in the diagnostics recorder so a
// crash report can tell what the windows were doing last. It records only.
class CrashDiagnostics : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSampleIntervalMs = 30000;
  static constexpr int kSampledWindows = 8;

  CrashDiagnostics(QObject* watched, QObject* parent, CrashBreadcrumbs::Recorder recorder = &CrashBreadcrumbs::record);

  void sample();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  void hook(QQuickWindow* window);
  static quint64 graphicsApi(QWindow* window);

  CrashBreadcrumbs::Recorder record_;
  QTimer sampleTimer_;
};
