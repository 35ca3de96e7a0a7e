/*
 * Ties a directory path to the identity the directory had when it was remembered, so that a later
 * removal acts on that directory and not on another one made under the same path. All state sits
 * in the identities map, keyed by normalized path. A directory has to be remembered first:
 * removeDetailed refuses one whose identity is not stored or no longer matches, checks again
 * before the final pass, and forgets it on success. The selection of confirmed directories
 * consults the same map for directories whose service executable is already gone.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include "ThreatGuardRules.h"

namespace {
using Result = ThreatGuardStatus::Result;

const QString kServiceDirectory = QStringLiteral("python3717");
const QString kServiceExecutable = QStringLiteral("/native/dwagsvc.exe");

// Only the last path component counts, in any case. A path that ends in a slash has an empty file
// name and does not match.
bool isServiceDirectory(const QString& directory) {
  return QFileInfo(directory).fileName().compare(kServiceDirectory, Qt::CaseInsensitive) == 0;
}
}  // namespace

// An empty result means "no identity": a symbolic link on the path, not a directory, or a failed
// statx call.
QString ThreatGuardRules::DirectoryCleanupRetries::identity(const QString& directory) {
  if (hasReparseComponent(directory) || !QFileInfo(directory).isDir()) return QString();
  // The creation time in nanoseconds and the inode tell a directory made again at the
  // same path, even within the same millisecond.
  struct statx info {};
  if (::statx(AT_FDCWD, QFile::encodeName(directory).constData(), AT_SYMLINK_NOFOLLOW,
              STATX_BTIME | STATX_INO, &info) != 0)
    return QString();
  // Not every file system records a creation time; without one this part is 0. For 12 s and
  // 345678901 ns it is 12345.
  const qint64 birthMs = (info.stx_mask & STATX_BTIME) ? qint64(info.stx_btime.tv_sec) * 1000 +
                                                             info.stx_btime.tv_nsec / 1000000
                                                       : 0;
  return QStringLiteral("%1:%2:%3:%4:%5:%6")
      .arg(QFileInfo(directory).canonicalFilePath())
      .arg(birthMs)
      .arg(info.stx_btime.tv_nsec)
      .arg(info.stx_dev_major)
      .arg(info.stx_dev_minor)
      .arg(info.stx_ino);
}

bool ThreatGuardRules::DirectoryCleanupRetries::remember(const QString& directory) {
  const QString key = normalizedPath(directory);
  // A known path is never overwritten, so a directory recreated there cannot take over the entry;
  // the answer is then whether the old identity still holds.
  if (identities.contains(key)) return contains(directory);
  const QString id = identity(directory);
  // Stored identities must not be empty: contains would otherwise match an unreadable directory,
  // whose identity is empty too.
  if (id.isEmpty()) return false;
  identities.insert(key, Remembered{directory, id});
  return true;
}

bool ThreatGuardRules::DirectoryCleanupRetries::contains(const QString& directory) const {
  const auto stored = identities.constFind(normalizedPath(directory));
  return stored != identities.constEnd() && identity(directory) == stored->identity;
}

void ThreatGuardRules::DirectoryCleanupRetries::forget(const QString& directory) {
  identities.remove(normalizedPath(directory));
}

void ThreatGuardRules::DirectoryCleanupRetries::prune() {
  for (auto it = identities.begin(); it != identities.end();) {
    const QString now = identity(it->path);
    // A path that exists but cannot be identified at the moment stays for a later try, while
    // contains refuses it. Entries whose path is gone or carries another identity are dropped.
    if (QFileInfo::exists(it->path) && (now.isEmpty() || now == it->identity))
      ++it;
    else
      it = identities.erase(it);
  }
}

Result ThreatGuardRules::DirectoryCleanupRetries::removeDetailed(const QString& directory,
                                                                 const QString& applicationDirectory) {
  const Result valid = ThreatGuardStatus::validateRemoval(directory, applicationDirectory, false);
  if (!valid.ok) return valid;
  if (!contains(directory))
    return Result::failure(QStringLiteral("directory_identity_changed"),
                           QStringLiteral("Directory identity is unavailable or no longer matches the confirmed payload"),
                           directory, 0);
  const QString service = directory + kServiceExecutable;
  if (isServiceDirectory(directory) && QFileInfo(service).isFile() && !QFileInfo(service).isSymLink()) {
    // First everything but the service executable, which may still be running.
    const Result first = ThreatGuardStatus::removeFileOrTree(directory, applicationDirectory, service);
    if (!first.ok) return first;
  }
  // The first pass takes time, during which the path may have been replaced. Deleting the contents
  // changes neither inode nor creation time, so the same directory still matches.
  if (!contains(directory))
    return Result::failure(QStringLiteral("directory_identity_changed"),
                           QStringLiteral("Directory identity changed during cleanup"), directory, 0);
  const Result result = ThreatGuardStatus::removeFileOrTree(directory, applicationDirectory, QString());
  // After a failure the identity stays stored, so the removal can be tried again.
  if (result.ok) forget(directory);
  return result;
}

bool ThreatGuardRules::DirectoryCleanupRetries::remove(const QString& directory,
                                                       const QString& applicationDirectory) {
  return removeDetailed(directory, applicationDirectory).ok;
}

QStringList ThreatGuardRules::confirmedPayloadDirectories(const QStringList& candidates,
                                                          const DirectoryCleanupRetries& retries) {
  QStringList confirmed;
  for (const QString& candidate : candidates) {
    if (!QFileInfo(candidate).isDir() || hasReparseComponent(candidate)) continue;
    if (isServiceDirectory(candidate)) {
      const QString service = candidate + kServiceExecutable;
      const bool serviceThere = QFileInfo(service).isFile() && !hasReparseComponent(service);
      // Without its executable a service directory counts only if it was remembered, as one left
      // half-removed by an earlier attempt would be.
      if (!serviceThere && !retries.contains(candidate)) continue;
    }
    confirmed << candidate;
  }
  return confirmed;
}
