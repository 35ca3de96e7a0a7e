#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QQuickWindow;
class QTimer;

// Runtime samples for the crash context: every 30 s and when the reporter starts, the
// account changes, or a main or sign-in window is created, first drawn or destroyed.
class RuntimeTelemetry : public QObject {
 public:
  using Sink = std::function<void(const QVariantMap&)>;
  // Time sources; tests set their own, empty members keep the system's.
  struct Clock {
    std::function<qint64()> wallMs;    // milliseconds since 1970
    std::function<qint64()> uptimeMs;  // milliseconds since construction
  };

  static constexpr int kSampleIntervalMs = 30000;

  RuntimeTelemetry(Sink sink, QObject* parent, Clock clock = {});

  void trackWindow(QObject* window, const QString& role);
  void sample(const QString& reason, qint64 windowId, const QString& role);

  QString telemetryRunId() const { return runId; }
  QString lastSample() const { return last; }

 private:
  struct WindowEntry {
    qint64 id = 0;
    QString role;
    bool firstFrameSeen = false;
    QMetaObject::Connection frameSwappedConnection;
  };

  void onFrameSwapped(QQuickWindow* window, qint64 id, const QString& role);
  void onWindowDestroyed(QQuickWindow* window, qint64 id, const QString& role);

  Sink sink;
  Clock clock;
  QString runId;
  QString last;
  QElapsedTimer uptime;
  QHash<QQuickWindow*, WindowEntry> windows;
  qint64 lastWindowId = 0;
  qint64 sequence = 0;
  QTimer* timer = nullptr;
};
