/*
 * Stores reports as JSON files and delivers them one at a time through an injected encoder and
 * sender. enqueue writes a record and arms the timer; the timer runs pump, which takes the first
 * due record, saves its wire bytes and passes them to the sender; the completion reaches finish,
 * which deletes the record or dates its next attempt and arms the timer again. Processes sharing
 * the folder coordinate through two locks: queue.lock while enqueue, pump or finish work on the
 * records, and a lease file per record that lasts through its network attempt. Until configure has
 * supplied a route, encoder and sender, records only accumulate.
 */
#include "ThreatReportQueue.h"

#include "OutboxFile.h"
#include "ThreatReportCodec.h"
#include "WorkerGuard.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kQueueLockWaitMs = 200;
constexpr int kBusyRetryMs = 1000;
constexpr int kIdleWakeMs = 30000;
constexpr int kMinWaitMs = 1000;
constexpr int kSaveRetryMs = 10000;
// Pause for a record that could not be encoded or whose wire form outgrew the record limit.
constexpr qint64 kHoldBackMs = 3600000;
constexpr qint64 kClientErrorDelayMs = 3600000;
constexpr qint64 kRetryTableMs[] = {10000, 30000, 60000, 300000};
constexpr int kMaxFailures = 1000;
constexpr int kMaxHealthBytes = 4096;
constexpr int kWireGrowthReserve = 2048;

// Locks are broken only when their holder is gone, never for their age.
std::unique_ptr<QLockFile> lockFile(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);
  return lock;
}

// 64-bit values are stored as decimal strings because a JSON number is a double. A missing or
// malformed value reads as 0, so such a next_at counts as due and such a created sorts as oldest.
qint64 decimal(const QJsonValue& value) {
  bool ok = false;
  const qint64 number = value.toString().toLongLong(&ok, 10);
  return ok ? number : 0;
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

int priorityOf(const ThreatReportQueue::Entry& entry) { return entry.object.value("priority").toInt(); }

qint64 createdOf(const ThreatReportQueue::Entry& entry) { return decimal(entry.object.value("created")); }

// Damaged Base64 gives the same empty result as a missing wire form, which makes pump encode the
// snapshot again.
QByteArray storedWire(const QJsonObject& record) {
  const auto decoded = QByteArray::fromBase64Encoding(record.value("wire").toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? decoded.decoded : QByteArray();
}

}  // namespace

ThreatReportQueue::ThreatReportQueue(const QString& directory, QObject* parent)
    : ThreatReportQueue(directory, Limits(), parent) {}

ThreatReportQueue::ThreatReportQueue(const QString& directory, const Limits& limits, QObject* parent)
    : QObject(parent), directory(QDir(directory).absolutePath()), limits(limits), timer(new QTimer(this)), clock([] {
        return QDateTime::currentMSecsSinceEpoch();
      }) {
  // Each timeout gives one pass, so a pass must arm the next one itself or leave that to finish.
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this] { runGuarded("outbox pass", [this] { pump(); }); });
}

// The record in flight stays on disk unchanged; releasing its lease lets a
// later pass or a later run send it again.
ThreatReportQueue::~ThreatReportQueue() { inFlightLease.reset(); }

void ThreatReportQueue::setClock(Clock replacement) { clock = std::move(replacement); }

qint64 ThreatReportQueue::now() const { return clock(); }

QString ThreatReportQueue::lockPath() const { return directory + "/queue.lock"; }

// Records bound to another route stay on disk and are skipped until that route is configured
// again.
void ThreatReportQueue::configure(const QString& routeKey, Encoder encode, Sender send) {
  route = routeKey;
  encoder = std::move(encode);
  sender = std::move(send);
  schedule(0);
}

bool ThreatReportQueue::enqueue(const QJsonObject& event, int priority, const QString& coalesce,
                                const QString& recordRoute) {
  if (!OutboxFile::makeFolder(directory)) return false;
  const auto queueLock = lockFile(lockPath());
  if (!queueLock->tryLock(kQueueLockWaitMs)) return false;

  const QUuid id = ThreatReportCodec::eventId(event);
  if (id.isNull()) {
    noteLoss("invalid_event_id");
    return false;
  }
  const QString path = directory + "/event-" + id.toString(QUuid::WithoutBraces) + ".json";
  const QFileInfo existing(path);
  // The event id names the file, so a repeated event counts as queued and leaves the first
  // record's retry state untouched.
  if (existing.isFile() && !existing.isSymLink()) return true;

  // A next_at of 0 makes the record due at once. An empty route lets the configured route take it;
  // pump then writes that route in with the wire bytes.
  const QJsonObject record{{"schema", 1},          {"snapshot", event},    {"created", QString::number(now())},
                           {"priority", priority}, {"coalesce", coalesce}, {"route", recordRoute},
                           {"failures", 0},        {"next_at", "0"}};
  // Leave room for the record to grow by its Base64 wire form.
  const qint64 size = compact(record).size();
  // With the default limits this admits (262144 - 2048) / 3 = 86698 bytes. pump checks the real
  // size again once the wire form exists.
  if (size > (limits.maxRecordBytes - kWireGrowthReserve) / 3 || size > limits.maxBytes) {
    noteLoss("oversized_event");
    return false;
  }
  if (!save(path, record)) {
    noteLoss("write_failed_or_oversized");
    return false;
  }
  // Runs after the save, so older records are given up only once the new one is on disk, and the
  // new one counts towards the limits.
  const bool kept = makeRoom(path, coalesce, recordRoute);
  queueLock->unlock();
  schedule(0);
  return kept;
}

void ThreatReportQueue::pump() {
  // With a record in flight there is nothing to arm here: finish schedules the next pass.
  if (route.isEmpty() || !encoder || !sender || inFlightLease) return;
  const auto queueLock = lockFile(lockPath());
  // Does not wait for the lock, so the thread's event loop stays free; the pass is repeated a
  // second later.
  if (!OutboxFile::makeFolder(directory) || !queueLock->tryLock(0)) {
    schedule(kBusyRetryMs);
    return;
  }

  QList<Entry> entries = records();
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return priorityOf(a) != priorityOf(b) ? priorityOf(a) > priorityOf(b) : createdOf(a) < createdOf(b);
  });
  qint64 nextWake = kIdleWakeMs;
  for (Entry& entry : entries) {
    auto lease = lockFile(entry.path + ".lease");
    // A held lease means the record is being sent or deleted elsewhere.
    if (!lease->tryLock(0)) continue;
    QJsonObject& record = entry.object;
    if (record.value("unreadable").toBool()) {
      qWarning() << "Threat outbox record unreadable; retained for later retry";
      continue;
    }
    // records() gives an empty object for oversized or unparsable files, so their schema reads 0
    // and they are deleted here. A file that merely could not be read was kept above, since that
    // may pass.
    if (record.value("schema").toInt() != 1 || record.value("snapshot").toObject().isEmpty()) {
      if (OutboxFile::remove(entry.path)) noteLoss("corrupt_record");
      continue;
    }
    const QString recordRoute = record.value("route").toString();
    if (!recordRoute.isEmpty() && recordRoute != route) continue;
    const qint64 wait = decimal(record.value("next_at")) - now();
    if (wait > 0) {
      // A record due in 500 ms wakes the queue after 1000, one due in five minutes after 30000.
      // The upper bound also makes the pass notice records added by other processes.
      nextWake = std::min(nextWake, std::clamp<qint64>(wait, kMinWaitMs, kIdleWakeMs));
      continue;
    }

    // Retries reuse the saved bytes, so a report sent twice is identical both times.
    QByteArray bytes = storedWire(record);
    if (bytes.isEmpty()) {
      bytes = encoder(record.value("snapshot").toObject());
      if (bytes.isEmpty()) {
        record.insert("next_at", QString::number(now() + kHoldBackMs));
        save(entry.path, record);
        qWarning() << "Threat outbox encoding failed; record retained";
        continue;
      }
      record.insert("wire", QString::fromLatin1(bytes.toBase64()));
      // The bytes were encoded for this route, so the record is bound to it from here on.
      record.insert("route", route);
      if (compact(record).size() > limits.maxRecordBytes) {
        // Without the wire form the record fits the limit again and can be saved with its new
        // date.
        record.remove("wire");
        record.insert("next_at", QString::number(now() + kHoldBackMs));
        save(entry.path, record);
        qWarning() << "Threat outbox wire payload too large; record retained";
        continue;
      }
      // The bytes must be on disk before they are sent, or a restart could encode the same report
      // differently. A failed write ends the whole pass.
      if (!save(entry.path, record)) {
        schedule(kSaveRetryMs);
        return;
      }
      // The record has just grown, so the limits are checked again. The empty key turns coalescing
      // off; false means this record itself was deleted.
      if (!makeRoom(entry.path, QString(), route)) continue;
    }

    // The lease stays held until finish: no other process sends, coalesces
    // or evicts this record meanwhile. The queue lock is not held in flight.
    inFlightPath = entry.path;
    inFlightRecord = record;
    inFlightLease = std::move(lease);
    // The sender may complete before it returns, and finish takes this same lock, so the in-flight
    // fields are set and the lock released first.
    queueLock->unlock();
    QPointer<ThreatReportQueue> self(this);
    sender(bytes, [self](bool ok, int status) {
      runGuarded("outbox completion", [&] {
        if (self) self->finish(ok, status);
      });
    });
    return;
  }
  schedule(int(nextWake));
}

void ThreatReportQueue::finish(bool ok, int status) {
  // A completion with nothing in flight is ignored.
  if (!inFlightLease) return;
  const auto queueLock = lockFile(lockPath());
  int nextPass = 0;
  // Without the lock even an acknowledged record stays as it was and is sent again.
  if (!queueLock->tryLock(kQueueLockWaitMs)) {
    qWarning() << "Threat outbox completion lock unavailable; original record retained";
  } else if (ok) {
    if (!OutboxFile::remove(inFlightPath))
      qWarning() << "Threat outbox ACK could not be persisted; duplicate delivery possible";
  } else {
    // Stops at 1000: a stored 999 becomes 1000, and 1000 stays 1000.
    const int failures = std::min(inFlightRecord.value("failures").toInt(), kMaxFailures - 1) + 1;
    inFlightRecord.insert("failures", failures);
    inFlightRecord.insert("last_http_status", status);
    inFlightRecord.insert("next_at", QString::number(now() + retryDelayMs(failures, status)));
    if (!save(inFlightPath, inFlightRecord)) {
      qWarning() << "Threat outbox retry metadata could not be persisted";
      // The record stays due; do not resend it in a tight loop while the disk refuses writes.
      nextPass = kSaveRetryMs;
    }
  }
  // Released only after the outcome is on disk, so no other process picks up the record with its
  // old date. It must also be empty before the next pass, which pump would otherwise skip.
  inFlightLease.reset();
  inFlightRecord = QJsonObject();
  inFlightPath.clear();
  schedule(nextPass);
}

// Client errors other than 408 and 429 wait an hour. For the rest, including status 0 and a 2xx
// reply that was refused, failures 1, 2, 3 and 4 wait 10 s, 30 s, 60 s and 300 s, and later ones
// stay at 300 s.
qint64 ThreatReportQueue::retryDelayMs(int failures, int status) {
  if (status >= 400 && status <= 499 && status != 408 && status != 429) return kClientErrorDelayMs;
  const int index = failures < 2 ? 0 : (failures <= 4 ? failures - 1 : 3);
  return kRetryTableMs[index];
}

// Only ever brings the next pass forward: with 5 s left, a request for 30 s is ignored and one for
// 0 restarts the timer.
void ThreatReportQueue::schedule(int ms) {
  if (timer->isActive() && ms >= timer->remainingTime()) return;
  timer->start(ms);
}

// Expects queue.lock to be held and the record at path to be saved already. Records with the same
// non-empty coalesce key and route are deleted whatever the limits; others go only while a limit
// is exceeded, least important and oldest first.
bool ThreatReportQueue::makeRoom(const QString& path, const QString& coalesce, const QString& recordRoute) {
  QList<Entry> entries = records();
  int newPriority = 0;
  qint64 total = 0;
  for (const Entry& entry : entries) {
    if (entry.path == path) newPriority = priorityOf(entry);
    total += entry.size;
  }
  qint64 count = entries.size();
  const auto overLimits = [&] { return count > limits.maxRecords || total > limits.maxBytes; };

  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return priorityOf(a) != priorityOf(b) ? priorityOf(a) < priorityOf(b) : createdOf(a) < createdOf(b);
  });
  for (const Entry& entry : entries) {
    if (entry.path == path) continue;
    const bool match = !coalesce.isEmpty() && entry.object.value("coalesce").toString() == coalesce &&
                       entry.object.value("route").toString() == recordRoute;
    // A new record of priority 5 can push out priorities up to 5, never 6.
    const bool candidate = !match && overLimits() && priorityOf(entry) <= newPriority;
    if ((!match && !candidate) || !deleteWithLease(entry)) continue;
    --count;
    total -= entry.size;
    // A coalesced record is replaced by its newer report, not lost.
    if (!match) noteLoss("capacity_eviction");
  }
  // What remains is more important or could not be deleted, so the new record gives way.
  if (overLimits()) {
    OutboxFile::remove(path);
    noteLoss("capacity_rejected");
    return false;
  }
  return true;
}

// A record in flight elsewhere keeps its lease and is left alone.
bool ThreatReportQueue::deleteWithLease(const Entry& entry) const {
  const auto lease = lockFile(entry.path + ".lease");
  return lease->tryLock(0) && OutboxFile::remove(entry.path);
}

// Reads the total and writes it back plus one; callers here hold queue.lock, which keeps two
// processes from losing a count.
void ThreatReportQueue::noteLoss(const QString& reason) {
  const qint64 total = droppedCount() + 1;
  const QJsonObject health{
      {"dropped", QString::number(total)}, {"last_reason", reason}, {"last_time", QString::number(now())}};
  if (!save(directory + "/health.json", health)) qCritical() << "Threat outbox could not persist loss diagnostics";
  qWarning() << "Threat outbox record not retained:" << reason << "total=" << total;
}

// A missing or damaged health file restarts the count at 0.
qint64 ThreatReportQueue::droppedCount() const {
  QByteArray data;
  if (OutboxFile::read(directory + "/health.json", kMaxHealthBytes, &data) != OutboxFile::ReadResult::Ok) return 0;
  const QJsonDocument health = QJsonDocument::fromJson(data);
  return health.isObject() ? std::max<qint64>(0, decimal(health.object().value("dropped"))) : 0;
}

bool ThreatReportQueue::save(const QString& path, const QJsonObject& object) const {
  const QByteArray data = compact(object);
  if (data.size() > limits.maxRecordBytes || OutboxFile::isSymLink(path)) return false;
  return OutboxFile::writeAtomically(path, data);
}

QList<ThreatReportQueue::Entry> ThreatReportQueue::records() const {
  QList<Entry> entries;
  // The pattern leaves out health.json and the lease files, whose names end in .lease.
  const QFileInfoList files =
      QDir(directory).entryInfoList({"event-*.json"}, QDir::Files | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& file : files) {
    // The size comes from the folder listing, so files that cannot be read still count towards
    // maxBytes.
    Entry entry{directory + "/" + file.fileName(), QJsonObject(), file.size()};
    QByteArray data;
    switch (OutboxFile::read(entry.path, limits.maxRecordBytes, &data)) {
      case OutboxFile::ReadResult::Unreadable:
        entry.object = QJsonObject{{"unreadable", true}};
        break;
      case OutboxFile::ReadResult::TooLarge:
        break;
      case OutboxFile::ReadResult::Ok:
        entry.object = QJsonDocument::fromJson(data).object();
        break;
    }
    entries.append(entry);
  }
  return entries;
}
