/*
 * Declares the per-process owner of a web-engine storage slot. Call acquire first, then configure
 * for the profile; prepareRestart and cancelRestart work on the slot already held.
 */
#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

class QQuickWebEngineProfile;

// Hands each process its own numbered web-engine storage slot, guarded by a lock
// file, and lets a restarting process reserve its slot for its successor.
class WebEngineProfileStorage {
 public:
  // Slots run from 0 to 1023, which also bounds the number accepted in a restart argument.
  static constexpr int kSlotCount = 1024;

  WebEngineProfileStorage();
  ~WebEngineProfileStorage();
  WebEngineProfileStorage(const WebEngineProfileStorage&) = delete;
  WebEngineProfileStorage& operator=(const WebEngineProfileStorage&) = delete;

  static bool isRestart(const QStringList& arguments);

  // Empty roots mean the standard per-user locations. On false, lastError tells why.
  bool acquire(const QStringList& arguments, const QString& dataRoot, const QString& cacheRoot);
  void configure(QQuickWebEngineProfile* profile) const;
  bool prepareRestart(QStringList* arguments);
  void cancelRestart();

  QString lastError() const { return lastError_; }
  int slot() const { return slot_; }
  QString storageName() const { return storageName_; }
  QString persistentStoragePath() const { return persistentStoragePath_; }
  QString cachePath() const { return cachePath_; }
  QString restartFilePath() const { return restartFilePath_; }

 private:
  bool fail(const QString& message);

  // Holding this lock is what owns the slot.
  std::unique_ptr<QLockFile> lock_;
  // -1 until acquire succeeds.
  int slot_ = -1;
  QString storageName_;
  QString persistentStoragePath_;
  QString cachePath_;
  QString restartFilePath_;
  // Empty unless a restart has been prepared and not cancelled.
  QString pendingRestartToken_;
  QString lastError_;
};
