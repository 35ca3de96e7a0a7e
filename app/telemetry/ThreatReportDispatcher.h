#pragma once

#include "ThreatReportCodec.h"

#include <QJsonObject>
#include <QString>
#include <QThread>

class QNetworkAccessManager;
class ThreatReportQueue;

// Keeps all outbox work off the user-interface thread. Its worker thread
// "ThreatReportWorker" owns the queue and the network manager; every call
// from the user-interface thread is posted there by value and returns at
// once, except shutdown, which waits for the worker to end.
class ThreatReportDispatcher : public QThread {
  Q_OBJECT

 public:
  explicit ThreatReportDispatcher(const QString& folder, QObject* parent = nullptr);
  ~ThreatReportDispatcher() override;

  void configure(QString route, ThreatReportCodec::Context context, QString url, QString appId);
  void enqueue(QJsonObject event, int priority, QString coalesce, QString route);
  void shutdown();

 private:
  template <typename Work>
  void post(const char* task, Work work);

  QObject* workerContext = nullptr;
  ThreatReportQueue* queue = nullptr;
  QNetworkAccessManager* manager = nullptr;
  bool stopped = false;
};
