#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLockFile;
class QTimer;

// The durable outbox of threat reports: one JSON record file per report in a
// folder that several processes may share. Delivery is at least once, one
// record in flight per queue, most important then oldest first. A record is
// deleted only once the service acknowledged it. Lives on one thread.
class ThreatReportQueue : public QObject {
 public:
  struct Limits {
    int maxRecords = 2048;
    qint64 maxBytes = 16777216;
    int maxRecordBytes = 262144;
  };

  using Encoder = std::function<QByteArray(const QJsonObject& snapshot)>;
  using Completion = std::function<void(bool ok, int status)>;
  using Sender = std::function<void(const QByteArray& bytes, Completion completion)>;
  using Clock = std::function<qint64()>;

  struct Entry {
    QString path;
    QJsonObject object;
    qint64 size = 0;
  };

  ThreatReportQueue(const QString& directory, QObject* parent = nullptr);
  ThreatReportQueue(const QString& directory, const Limits& limits, QObject* parent = nullptr);
  ~ThreatReportQueue() override;

  void configure(const QString& route, Encoder encoder, Sender sender);
  bool enqueue(const QJsonObject& event, int priority, const QString& coalesce, const QString& route);
  void pump();
  void finish(bool ok, int status);

  static qint64 retryDelayMs(int failures, int status);

  bool makeRoom(const QString& path, const QString& coalesce, const QString& route);
  void noteLoss(const QString& reason);
  qint64 droppedCount() const;
  bool save(const QString& path, const QJsonObject& object) const;
  QList<Entry> records() const;
  void schedule(int ms);

  // Wall clock in milliseconds since 1970; replaceable so tests run on virtual time.
  void setClock(Clock clock);

 private:
  qint64 now() const;
  QString lockPath() const;
  bool deleteWithLease(const Entry& entry) const;

  QString directory;
  Limits limits;
  QString route;
  Encoder encoder;
  Sender sender;
  QTimer* timer = nullptr;
  QString inFlightPath;
  QJsonObject inFlightRecord;
  std::unique_ptr<QLockFile> inFlightLease;
  Clock clock;
};
