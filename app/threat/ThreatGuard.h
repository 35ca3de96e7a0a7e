#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The background scanner for the campaign's files, processes and persistence. Its scanner
// exists only on the platform the campaign targets: here it never scans and never reports.
class ThreatGuard : public QObject {
  Q_OBJECT

 public:
  using Reporter = std::function<void(const QVariantMap&)>;

  explicit ThreatGuard(QObject* parent = nullptr) : QObject(parent) {}

  void start() {}
  void stop() {}
  Q_INVOKABLE void scanNow() {}
  bool scanForVerification(const QString& request, const QJsonObject& administratorSummary);
  QJsonObject runCleanupOnce(const QStringList& arguments, quint32 flags, const Reporter& reporter, quint64 token);

  int scanBusy = 0;     // non-zero while a background scan runs
  int cleanupHold = 0;  // cleared by the controller when it stops waiting for the worker

 signals:
  void scanCompleted(const QJsonObject& summary);
};
