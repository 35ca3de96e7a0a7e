#pragma once

#include <QObject>
#include <QString>

// The threat cleanup as the user interface sees it (root-context `ThreatCleanup`).
class ThreatCleanupController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  using QObject::QObject;

  QString state() const { return QStringLiteral("idle"); }
  bool busy() const { return false; }

 signals:
  void stateChanged();
  void busyChanged();
};
