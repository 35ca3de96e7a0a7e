#include "ThreatReportDispatcher.h"

#include "ThreatReportQueue.h"
#include "ThreatReportTransport.h"
#include "WorkerGuard.h"

#include <QDebug>
#include <QNetworkAccessManager>

ThreatReportDispatcher::ThreatReportDispatcher(const QString& folder, QObject* parent)
    : QThread(parent), workerContext(new QObject) {
  setObjectName("ThreatReportWorker");
  workerContext->moveToThread(this);
  // Runs on the worker as its loop ends: the queue goes first (releasing a
  // lease in flight), then the manager (discarding a request in flight).
  connect(this, &QThread::finished, workerContext, &QObject::deleteLater);
  post("outbox creation", [this, folder] {
    queue = new ThreatReportQueue(folder, workerContext);
    manager = new QNetworkAccessManager(workerContext);
  });
  start();
}

ThreatReportDispatcher::~ThreatReportDispatcher() { shutdown(); }

template <typename Work>
void ThreatReportDispatcher::post(const char* task, Work work) {
  QMetaObject::invokeMethod(
      workerContext, [task, work = std::move(work)]() mutable { runGuarded(task, work); }, Qt::QueuedConnection);
}

void ThreatReportDispatcher::configure(QString route, ThreatReportCodec::Context context, QString url, QString appId) {
  if (stopped) return;
  post("outbox configuration", [this, route, context, url, appId] {
    ThreatReportQueue* target = queue;
    // Every first encoding carries the loss counter of that moment.
    auto encoder = [target, context](const QJsonObject& snapshot) {
      return ThreatReportCodec::encode(snapshot, context, target->droppedCount());
    };
    target->configure(route, encoder, ThreatReportTransport::create(manager, url, appId));
  });
}

void ThreatReportDispatcher::enqueue(QJsonObject event, int priority, QString coalesce, QString route) {
  const QString id = event.value("id").toString();
  if (stopped) {
    qWarning() << "Threat report received after delivery shutdown; event=" << id;
    return;
  }
  post("outbox enqueue", [this, event, priority, coalesce, route, id] {
    if (!queue->enqueue(event, priority, coalesce, route))
      qCritical() << "Threat report could not be durably queued; event=" << id;
  });
}

void ThreatReportDispatcher::shutdown() {
  if (stopped) return;
  stopped = true;
  // Everything posted before (creation, configurations, enqueues) runs
  // first; only then does the worker's loop end.
  QMetaObject::invokeMethod(
      workerContext, [this] { quit(); }, Qt::BlockingQueuedConnection);
  wait();
}
