// The removal steps of ThreatGuardStatus. Checks by path say what to refuse; the removal itself
// walks directory handles opened without following links and unlinks relative to them, checking
// each entry's identity again just before, so a link swapped in at any moment is never followed.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ThreatGuardRules.h"
#include "ThreatGuardStatus.h"

namespace {
using Result = ThreatGuardStatus::Result;
using Inspection = ThreatGuardStatus::PathInspection;

// Shared by the checks by path and the removal by handle, so a link gives the same code wherever
// it is met.
Result reparsePoint(const QString& path) {
  return Result::failure(QStringLiteral("reparse_point"), QStringLiteral("Refused to follow a symbolic link"), path, 0);
}

Result identityChanged(const QString& path) {
  return Result::failure(QStringLiteral("directory_identity_changed"),
                         QStringLiteral("Directory identity changed during cleanup"), path, 0);
}

// Judges the last component only; inspectPath repeats it for the ancestors. A relative path is
// refused because its meaning would depend on the current directory.
Inspection inspectOne(const QString& path) {
  Inspection inspection;
  if (path.isEmpty() || QDir::isRelativePath(path)) {
    inspection.presence = Inspection::Refused;
    inspection.result = Result::failure(QStringLiteral("invalid_path"), QStringLiteral("Expected an absolute path"),
                                        path, 0);
    return inspection;
  }
  const QFileInfo info(path);
  // The link test has to come first: exists() follows links, so a dangling link would otherwise be
  // reported as absent.
  if (info.isSymLink()) {
    inspection.presence = Inspection::Refused;
    inspection.result = reparsePoint(path);
  } else if (info.exists()) {
    inspection.presence = Inspection::Present;
    inspection.isDirectory = info.isDir();
    inspection.result = Result::success(QStringLiteral("present"));
  } else {
    inspection.result = Result::success(QStringLiteral("absent"));
  }
  return inspection;
}

// Sole owner of a descriptor, with -1 meaning none. It can be moved but not copied, because two
// owners would close the same number twice, and the second close could hit a descriptor opened in
// the meantime.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      // The source is set to -1 after the transfer so that its destructor leaves the descriptor
      // open.
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Device and inode together identify a file on a running system, whatever its name. The type bits
// are compared as well, while permission changes are ignored.
bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// The directory at an absolute path, opened component by component from the root without
// following a link; *link names the component that was one.
Fd openDirectoryChain(const QString& directory, QString* link) {
  Fd current(::open("/", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
  QString walked;
  for (const QString& part : QDir::cleanPath(directory).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    walked += QLatin1Char('/') + part;
    // O_NOFOLLOW covers only the last component of the path it is given, which is why the chain is
    // opened one name at a time. For /srv/a/b the handles are /, srv, a and b, each looked up in
    // the one before.
    const int next = ::openat(current.get(), part.toLocal8Bit().constData(),
                              O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
    if (next < 0) {
      if (errno == ELOOP) *link = walked;
      return Fd();
    }
    // The assignment closes the parent handle, which is no longer needed once the child is open. A
    // long path therefore holds two descriptors at most.
    current = Fd(next);
  }
  return current;
}

// Collects all the names before the caller removes anything, because deleting entries while
// readdir is still running may change what it returns.
QStringList entryNames(int directoryFd, bool* ok) {
  QStringList names;
  // closedir also closes the descriptor it was given, so the stream gets a duplicate and the
  // caller's handle stays usable for the removals that follow.
  const int copy = ::dup(directoryFd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    // fdopendir takes over the descriptor only when it succeeds; after a failure the copy still
    // has to be closed here.
    if (copy >= 0) ::close(copy);
    *ok = false;
    return names;
  }
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names << QString::fromLocal8Bit(name);
  }
  ::closedir(dir);
  *ok = true;
  return names;
}

// Merges one failed entry into a directory's total. The first failure supplies the code, message
// and path; later ones add only to the count and the list. If one child fails alone and another
// brings 3 failures, the total is 4, with the first child's code on top.
void addFailure(Result& total, const Result& entry) {
  if (total.ok) {
    const QJsonArray kept = total.failures;
    total = entry;
    // The count is cleared because the line after this block adds the entry's own count; without
    // that the first failure would be counted twice.
    total.failureCount = 0;
    total.failures = kept;
  }
  total.failureCount += qMax(1, entry.failureCount);
  if (entry.failures.isEmpty()) {
    // Past kMaxFailureEntries the list stops growing while failureCount goes on, and that
    // difference is how reportFields detects truncation.
    if (total.failures.size() < ThreatGuardStatus::kMaxFailureEntries)
      total.failures.append(ThreatGuardStatus::failureEntry(entry));
    return;
  }
  for (const QJsonValue& failure : entry.failures)
    if (total.failures.size() < ThreatGuardStatus::kMaxFailureEntries) total.failures.append(failure);
}

Result contentChanged(const QString& path) {
  return Result::failure(QStringLiteral("hash_changed"),
                         QStringLiteral("File content no longer matches confirmed campaign evidence"), path, 0);
}

// The removal step for the entry `name` of the directory open as parentFd; `expected`, when
// given, is the file whose content was confirmed.
Result removeAt(int parentFd, const QString& name, const QString& path, const QString& keepPath,
                const struct stat* expected = nullptr) {
  // Works depth first: a directory is opened, its entries go through this same function, and only
  // then is it unlinked itself. The path argument serves messages and the keepPath comparison;
  // system calls use parentFd and the name.
  const QByteArray local = name.toLocal8Bit();
  struct stat seen {};
  if (::fstatat(parentFd, local.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry that vanished after it was listed counts as success, as the wanted state is already
    // reached.
    if (errno == ENOENT) return Result::success(QStringLiteral("absent"));
    return Result::failure(QStringLiteral("qt_remove_failed"), QString::fromLocal8Bit(std::strerror(errno)), path,
                           errno);
  }
  if (S_ISLNK(seen.st_mode)) return reparsePoint(path);
  if (expected && !sameEntry(seen, *expected)) return contentChanged(path);
  if (!keepPath.isEmpty() && ThreatGuardRules::normalizedPath(keepPath) == ThreatGuardRules::normalizedPath(path))
    return Result::success(QStringLiteral("succeeded"));

  if (S_ISDIR(seen.st_mode)) {
    Fd directory(::openat(parentFd, local.constData(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
    struct stat opened {};
    if (directory.get() < 0) {
      if (errno == ELOOP) return reparsePoint(path);
      return Result::failure(QStringLiteral("directory_unreadable"), QStringLiteral("Cannot enumerate directory"),
                             path, 0);
    }
    // The name could have come to mean another directory between the fstatat and the openat, so
    // the opened handle must match what was seen before its entries are touched.
    if (::fstat(directory.get(), &opened) != 0 || !sameEntry(opened, seen)) return identityChanged(path);
    bool listed = false;
    const QStringList names = entryNames(directory.get(), &listed);
    if (!listed)
      return Result::failure(QStringLiteral("directory_unreadable"), QStringLiteral("Cannot enumerate directory"),
                             path, 0);
    Result total = Result::success(QStringLiteral("removed"));
    for (const QString& entry : names) {
      // A failing entry does not end the loop, so its siblings are still removed and one call can
      // report several failures.
      const Result result = removeAt(directory.get(), entry, path + QLatin1Char('/') + entry, keepPath);
      if (!result.ok) addFailure(total, result);
    }
    // With an entry left inside, the directory could not be removed anyway, so the merged failures
    // are returned in place of a less useful "not empty" error.
    if (!total.ok) return total;
    // With keepPath /a/b/c, the directories /a/b and /a are emptied of everything else but stay,
    // and that counts as success.
    if (!keepPath.isEmpty() && ThreatGuardRules::atOrBelow(keepPath, path))
      return Result::success(QStringLiteral("succeeded"));
  }

  struct stat now {};
  // Emptying a directory can take a while, so the name is looked up once more and must still lead
  // to the entry seen at the start.
  if (::fstatat(parentFd, local.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(now, seen))
    return identityChanged(path);
  if (S_ISDIR(seen.st_mode)) {
    // Only an empty directory can be unlinked this way, so an entry created after the listing
    // makes this step fail and is not deleted with it.
    if (::unlinkat(parentFd, local.constData(), AT_REMOVEDIR) != 0)
      return Result::failure(QStringLiteral("qt_remove_failed"), QStringLiteral("Could not remove directory"), path,
                             0);
  } else if (::unlinkat(parentFd, local.constData(), 0) != 0) {
    return Result::failure(QStringLiteral("qt_remove_failed"), QString::fromLocal8Bit(std::strerror(errno)), path,
                           errno);
  }
  return Result::success(QStringLiteral("removed"));
}
}  // namespace

// Answers for the path itself but also looks at each ancestor up to the root, since a link higher
// up would redirect the whole path. A refused ancestor replaces the answer, and its result names
// that ancestor.
ThreatGuardStatus::PathInspection ThreatGuardStatus::inspectPath(const QString& path) {
  const PathInspection first = inspectOne(path);
  if (first.presence == PathInspection::Refused) return first;
  QString current = QDir::cleanPath(path);
  for (;;) {
    const QString parent = QFileInfo(current).absolutePath();
    // The root is its own parent, which ends the walk.
    if (parent == current) return first;
    const PathInspection ancestor = inspectOne(parent);
    if (ancestor.presence == PathInspection::Refused) return ancestor;
    current = parent;
  }
}

ThreatGuardStatus::Result ThreatGuardStatus::listDirectory(const QString& directory, QStringList& entries) {
  entries.clear();
  const PathInspection inspection = inspectPath(directory);
  // A missing directory returns an ok result with status "absent" and no entries, so ok alone does
  // not prove that the directory exists.
  if (inspection.presence != PathInspection::Present) return inspection.result;
  if (!inspection.isDirectory)
    return Result::failure(QStringLiteral("not_directory"), QStringLiteral("Expected a directory"), directory, 0);
  const QDir dir(directory);
  if (!dir.isReadable())
    return Result::failure(QStringLiteral("directory_unreadable"), QStringLiteral("Cannot enumerate directory"),
                           directory, 0);
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
    entries << dir.filePath(name);
  return Result::success(QStringLiteral("succeeded"));
}

// Changes nothing on disk. The application test refuses a target that is, or contains, the
// application directory: with /opt/app, both /opt/app and /opt are refused. A target that does not
// exist passes.
ThreatGuardStatus::Result ThreatGuardStatus::validateRemoval(const QString& target,
                                                             const QString& applicationDirectory, bool recursive) {
  if (target.isEmpty() || QDir::isRelativePath(target) || QDir(QDir::cleanPath(target)).isRoot() ||
      ThreatGuardRules::atOrBelow(applicationDirectory, target))
    return Result::failure(QStringLiteral("unsafe_target"),
                           QStringLiteral("Refused a relative, root, or application-owning target"), target, 0);
  const PathInspection inspection = inspectPath(target);
  if (inspection.presence == PathInspection::Refused) return inspection.result;
  if (recursive && inspection.isDirectory) {
    QStringList entries;
    const Result listed = listDirectory(target, entries);
    if (!listed.ok) return listed;
    for (const QString& entry : entries) {
      // The first refused entry, at any depth, refuses the whole tree.
      const Result result = validateRemoval(entry, applicationDirectory, true);
      if (!result.ok) return result;
    }
  }
  return Result::success(QStringLiteral("succeeded"));
}

namespace {
Result removeTarget(const QString& target, const QString& applicationDirectory, const QString& keepPath,
                    const struct stat* expected) {
  // Validation is not recursive here because removeAt checks each entry as it reaches it.
  const Result valid = ThreatGuardStatus::validateRemoval(target, applicationDirectory, false);
  if (!valid.ok) return valid;
  // Without cleanPath a trailing slash would leave an empty file name: /a/b/ has to become /a/b so
  // that b can be looked up in /a.
  const QFileInfo info(QDir::cleanPath(target));
  QString link;
  const Fd parent = openDirectoryChain(info.absolutePath(), &link);
  if (parent.get() < 0) {
    if (!link.isEmpty()) return reparsePoint(link);
    // An ancestor that is gone leaves nothing to remove.
    return QFileInfo::exists(info.absolutePath()) ? Result::failure(QStringLiteral("directory_unreadable"),
                                                                    QStringLiteral("Cannot enumerate directory"),
                                                                    info.absolutePath(), 0)
                                                  : Result::success(QStringLiteral("absent"));
  }
  return removeAt(parent.get(), info.fileName(), info.absoluteFilePath(), keepPath, expected);
}

// The digest of the file open as fd, or empty.
QString sha256Of(int fd) {
  QFile file;
  // DontCloseHandle leaves the descriptor with the caller's Fd, which would otherwise close it a
  // second time.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file) || file.error() != QFileDevice::NoError) return QString();
  return QString::fromLatin1(hash.result().toHex());
}
}  // namespace

ThreatGuardStatus::Result ThreatGuardStatus::removeFileOrTree(const QString& target,
                                                              const QString& applicationDirectory,
                                                              const QString& keepPath) {
  return removeTarget(target, applicationDirectory, keepPath, nullptr);
}

ThreatGuardStatus::Result ThreatGuardStatus::removeVerifiedFile(const QString& file,
                                                                const QString& applicationDirectory,
                                                                const QString& expectedSha256) {
  // A SHA-256 digest is 64 hex digits; any other length is refused before the file is looked at.
  if (expectedSha256.size() != 64)
    return Result::failure(QStringLiteral("hash_unconfirmed"),
                           QStringLiteral("A confirmed SHA-256 is required for file cleanup"), file, 0);
  const Result valid = validateRemoval(file, applicationDirectory, false);
  if (!valid.ok) return valid;
  const PathInspection inspection = inspectPath(file);
  if (inspection.presence == PathInspection::Absent) return inspection.result;
  if (inspection.presence == PathInspection::Refused) return inspection.result;
  if (inspection.isDirectory)
    return Result::failure(QStringLiteral("target_type_changed"), QStringLiteral("Confirmed file is now a directory"),
                           file, 0);
  // Hashed through a handle, so the file removed is the very file whose content was confirmed.
  const Fd opened(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // Filled from the same handle that is hashed, which ties the digest to one inode.
  struct stat hashed {};
  const QString digest = opened.get() >= 0 && ::fstat(opened.get(), &hashed) == 0 ? sha256Of(opened.get()) : QString();
  // Even an empty file has a digest, so an empty string can only mean that opening or reading
  // failed.
  if (digest.isEmpty())
    return Result::failure(QStringLiteral("hash_unreadable"), QStringLiteral("Could not read confirmed file"), file, 0);
  if (digest.compare(expectedSha256, Qt::CaseInsensitive) != 0) return contentChanged(file);
  // The opened handle lives until this call returns, so the inode number cannot be reused and a
  // replacement file cannot pass for the hashed one.
  return removeTarget(file, applicationDirectory, QString(), &hashed);
}
