/*
 * Implements the outbox's folder and file operations directly on POSIX calls, because flushing,
 * file modes and link handling matter here. A write goes through a temporary file, a rename and a
 * folder sync, while a read checks the opened descriptor rather than the path. Descriptor closes
 * what each operation opened on every early return. Failures come back as a result value, with no
 * exception or log entry.
 */
#include "OutboxFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd; }
  // Closes early so that the caller sees a failed close; fd becomes -1 to keep the destructor from
  // closing the same number again.
  bool close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0;
  }

 private:
  int fd;
};

bool writeAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, p, size_t(left));
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    p += written;
    left -= written;
  }
  return true;
}

}  // namespace

bool OutboxFile::isSymLink(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool OutboxFile::makeFolder(const QString& path) {
  // cleanPath also strips a trailing slash, with which lstat below would follow a link instead of
  // examining it.
  const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
  const QString parent = QFileInfo(QDir::cleanPath(path)).path();
  if (!QDir().mkpath(parent)) return false;
  // An existing entry is accepted for now; the lstat check decides whether it is a real directory.
  if (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A folder made by an older build may still be readable by others.
  if ((st.st_mode & 07777) != kFolderMode && st.st_uid == ::geteuid()) ::chmod(native.constData(), kFolderMode);
  return true;
}

bool OutboxFile::syncFolderOf(const QString& path) {
  // A rename or unlink changes the folder, so the folder itself has to be flushed for the change
  // to survive a crash.
  Descriptor folder(::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

bool OutboxFile::writeAtomically(const QString& path, const QByteArray& data) {
  if (isSymLink(path)) return false;
  const QFileInfo target(path);
  // Hidden name, so a temporary left by a crash never lists as a record.
  QByteArray pattern = QFile::encodeName(target.path() + "/." + target.fileName() + ".tmp-XXXXXX");
  Descriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
  if (file.get() < 0) return false;
  // The order matters: mode, content and flush come before the rename, so the final name never
  // points at partly written data. The first failing step skips the rest, and the temporary is
  // removed.
  const bool written = ::fchmod(file.get(), kFileMode) == 0 && writeAll(file.get(), data) && ::fsync(file.get()) == 0 &&
                       file.close() && ::rename(pattern.constData(), QFile::encodeName(path).constData()) == 0;
  if (!written) {
    ::unlink(pattern.constData());
    return false;
  }
  return syncFolderOf(path);
}

OutboxFile::ReadResult OutboxFile::read(const QString& path, qint64 maxBytes, QByteArray* data) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test then turns away.
  Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Unreadable;
  if (st.st_size > maxBytes) return ReadResult::TooLarge;
  // Read one byte past the limit: the file may have grown since fstat.
  QByteArray content(qsizetype(maxBytes + 1), Qt::Uninitialized);
  qint64 total = 0;
  while (total < content.size()) {
    const ssize_t got = ::read(file.get(), content.data() + total, size_t(content.size() - total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::Unreadable;
    if (got == 0) break;
    total += got;
  }
  // With maxBytes 100 the buffer holds 101 bytes: a total of 100 passes, 101 means the file is too
  // large.
  if (total > maxBytes) return ReadResult::TooLarge;
  content.truncate(qsizetype(total));
  *data = content;
  return ReadResult::Ok;
}

bool OutboxFile::remove(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0) return false;
  // The file is gone either way; a failed sync only risks its return after a crash.
  syncFolderOf(path);
  return true;
}
