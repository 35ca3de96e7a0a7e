/*
 * Finds a storage slot that no other process uses, holds its lock file for the life of the object
 * and points a web-engine profile at the slot's folders. acquire must succeed before configure or
 * prepareRestart do anything. For a restart, the old process writes a token with an expiry beside
 * the lock and passes the same token as an argument; the new process waits for that lock, compares
 * the tokens and deletes the reservation. cancelRestart undoes a reservation whose restart did not
 * happen.
 */
#include "WebEngineProfileStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWebEngineProfile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

namespace {

const QString kRestartPrefix = QStringLiteral("--webengine-storage-restart=");
// The restarted process may come up before the old one has let go of its lock, hence the wait. It
// is shorter than the reservation's validity, which keeps running meanwhile.
constexpr int kReservedSlotWaitMs = 30000;
constexpr qint64 kReservationValidityMs = 120000;
constexpr qint64 kReservationMaxBytes = 4096;

QString slotBase(const QString& leaseDir, int slot) { return leaseDir + QStringLiteral("/slot-%1").arg(slot); }

// A missing, unreadable or malformed file gives an empty object, which callers see as expiry 0 and
// an empty token, that is, as no reservation. A file beyond the size limit is cut and so normally
// fails to parse too.
QJsonObject readReservation(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.read(kReservationMaxBytes)).object();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

WebEngineProfileStorage::WebEngineProfileStorage() = default;

WebEngineProfileStorage::~WebEngineProfileStorage() = default;

// Looks at the prefix only; acquire checks the slot number and token.
bool WebEngineProfileStorage::isRestart(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    if (arg.startsWith(kRestartPrefix)) return true;
  }
  return false;
}

bool WebEngineProfileStorage::fail(const QString& message) {
  lastError_ = message;
  return false;
}

// Members are set only once everything has succeeded, so after a failure slot_ is still -1 and
// acquire may be called again. A restart argument ties the search to its one slot: if that cannot
// be had, the call fails and does not fall back to another slot with different stored data.
bool WebEngineProfileStorage::acquire(const QStringList& arguments, const QString& dataRoot, const QString& cacheRoot) {
  if (slot_ >= 0) return fail(QStringLiteral("WebEngine storage already acquired"));

  int reservedSlot = -1;
  QString expectedToken;
  for (const QString& arg : arguments) {
    if (!arg.startsWith(kRestartPrefix)) continue;
    // The value has the form slot:token, so "3:" followed by a UUID asks for slot 3.
    const QStringList parts = arg.mid(kRestartPrefix.size()).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    bool numeric = false;
    const int slot = parts.size() == 2 ? parts.at(0).toInt(&numeric, 10) : -1;
    // The order of the tests matters: slot is -1 unless there are exactly two parts, so
    // parts.at(1) is reached only when it exists. The first test rejects a second restart
    // argument.
    const bool valid =
        reservedSlot < 0 && numeric && slot >= 0 && slot < kSlotCount && !QUuid::fromString(parts.at(1)).isNull();
    if (!valid) return fail(QStringLiteral("Invalid WebEngine restart reservation"));
    reservedSlot = slot;
    expectedToken = parts.at(1);
  }

  const QString data =
      dataRoot.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataRoot;
  const QString cache =
      cacheRoot.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : cacheRoot;
  if (data.isEmpty() || cache.isEmpty()) return fail(QStringLiteral("No writable WebEngine data/cache location"));

  const QString leaseDir = QDir(data).filePath(QStringLiteral("QtWebEngine/.profile-leases"));
  if (!QDir().mkpath(leaseDir))
    return fail(QStringLiteral("Cannot create WebEngine lease directory: %1").arg(leaseDir));

  const bool reserved = reservedSlot >= 0;
  const int first = reserved ? reservedSlot : 0;
  const int last = reserved ? reservedSlot : kSlotCount - 1;
  for (int n = first; n <= last; ++n) {
    const QString base = slotBase(leaseDir, n);
    auto lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // Zero turns off expiry by age, since a process may hold its slot for days. QLockFile can
    // still reclaim a lock whose process has died.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(reserved ? kReservedSlotWaitMs : 0)) {
      // Only a lock held by someone else moves the search on. Other errors, such as missing
      // permission, would likely repeat for each slot, so they end it.
      if (!reserved && lock->error() == QLockFile::LockFailedError) continue;
      return fail(QStringLiteral("Cannot lock WebEngine slot %1 (error %2)").arg(n).arg(int(lock->error())));
    }
    const QString reservationPath = base + QStringLiteral(".restart.json");
    // Read only once the lock is held, because a slot's owner writes its reservation while holding
    // that same lock.
    const QJsonObject reservation = readReservation(reservationPath);
    const qint64 expires = static_cast<qint64>(reservation.value(QStringLiteral("expires")).toDouble());
    // Leaving the iteration destroys the local lock object and so frees the slot for the process
    // it is kept for. Once the expiry has passed, the slot is open to anyone again.
    if (!reserved && nowMs() < expires) continue;  // kept for somebody else's restart
    if (reserved && !(nowMs() < expires && reservation.value(QStringLiteral("token")).toString() == expectedToken)) {
      return fail(QStringLiteral("WebEngine restart reservation expired or mismatched"));
    }

    // Slot 0 has the plain name, so a single running instance keeps using the same folder; slot 3
    // becomes "orvocloud-qt-instance-3".
    const QString name = n == 0 ? QStringLiteral("orvocloud-qt") : QStringLiteral("orvocloud-qt-instance-%1").arg(n);
    const QString relative = QStringLiteral("QtWebEngine/") + name;
    const QString dataPath = QDir(data).filePath(relative);
    const QString cachePath = QDir(cache).filePath(relative);
    if (!QDir().mkpath(dataPath) || !QDir().mkpath(cachePath)) {
      return fail(QStringLiteral("Cannot create WebEngine data/cache directory for slot %1").arg(n));
    }
    // Makes the token one-use, and also clears an expired leftover. It comes after the folders are
    // created, so a failure there leaves the reservation in place for another try.
    if (QFile::exists(reservationPath) && !QFile::remove(reservationPath)) {
      return fail(QStringLiteral("Cannot consume WebEngine restart reservation"));
    }
    // From here the lock lives as long as this object; releasing it earlier would let another
    // process open the same storage.
    lock_ = std::move(lock);
    slot_ = n;
    storageName_ = name;
    persistentStoragePath_ = dataPath;
    cachePath_ = cachePath;
    restartFilePath_ = reservationPath;
    return true;
  }
  return fail(QStringLiteral("No free WebEngine storage slot"));
}

void WebEngineProfileStorage::configure(QQuickWebEngineProfile* profile) const {
  if (!profile || slot_ < 0) return;
  profile->setStorageName(storageName_);
  profile->setPersistentStoragePath(persistentStoragePath_);
  profile->setCachePath(cachePath_);
  profile->setOffTheRecord(false);
  // Keeps session cookies on disk too, so they outlast a restart.
  profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::ForcePersistentCookies);
}

// The arguments are touched only after the reservation is safely on disk, so a failure leaves them
// as they were. The slot's lock stays held; the successor gets it when this process lets go.
bool WebEngineProfileStorage::prepareRestart(QStringList* arguments) {
  if (!arguments || slot_ < 0) return false;
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QJsonObject reservation;
  reservation.insert(QStringLiteral("token"), token);
  // JSON numbers are doubles, which hold a millisecond count of this size exactly.
  reservation.insert(QStringLiteral("expires"), static_cast<double>(nowMs() + kReservationValidityMs));
  // QSaveFile replaces the file in one step on commit, so a reader never meets a half-written
  // reservation.
  QSaveFile file(restartFilePath_);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(reservation).toJson(QJsonDocument::Compact)) < 0 ||
      !file.commit()) {
    return fail(QStringLiteral("Cannot reserve WebEngine storage for restart"));
  }
  pendingRestartToken_ = token;
  // An argument left from this process's own start must go, since acquire refuses two.
  arguments->erase(std::remove_if(arguments->begin(), arguments->end(),
                                  [](const QString& arg) { return arg.startsWith(kRestartPrefix); }),
                   arguments->end());
  arguments->append(kRestartPrefix + QString::number(slot_) + QLatin1Char(':') + token);
  return true;
}

// Deletes the file only while it still carries this object's token, so a reservation written by
// another process stays. Clearing the token makes a second call do nothing.
void WebEngineProfileStorage::cancelRestart() {
  if (pendingRestartToken_.isEmpty()) return;
  if (readReservation(restartFilePath_).value(QStringLiteral("token")).toString() == pendingRestartToken_) {
    QFile::remove(restartFilePath_);
  }
  pendingRestartToken_.clear();
}
