/*
 * Gives QML access to cookies, files, the clipboard, ids and logs. Most calls stand alone; the
 * cookie calls share a list of the domain and name pairs set so far, which is how a later deletion
 * finds its domains. Log clean-up runs on a pool thread, while the other work is done in the
 * caller's thread.
 */
#include "Utils.h"

#include "DeviceIpWorkbook.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkCookie>
#include <QProcess>
#include <QQuickWebEngineProfile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QWebEngineCookieStore>

#include "UpdateSignature.h"

namespace {

constexpr int kRtcUserIdMax = 27;
constexpr int kMachinePartMax = 8;
// Counts attempted deletions, failed ones included.
constexpr int kDeletionsPerPause = 50;

}  // namespace

QString Utils::getMachineId() const { return QString::fromUtf8(QSysInfo::machineUniqueId()); }

QString Utils::rtcUserId(const QString& accountId, const QString& prefix) const {
  return rtcUserIdFor(getMachineId(), accountId, prefix);
}

// Builds prefix_machine_account and shortens the account from the left when the text is too long,
// since the head must stay whole. With prefix "web", machine "0123456789abcdef" and account
// "1234567890123456789", the head "web_01234567_" takes 13 characters, leaving room for 14: the
// result ends in "67890123456789" and is exactly 27 long.
QString Utils::rtcUserIdFor(const QString& machineId, const QString& accountId, const QString& prefix) {
  QString head = prefix.isEmpty() ? QString() : prefix + QLatin1Char('_');
  head += machineId.left(kMachinePartMax) + QLatin1Char('_');
  const QString text = head + accountId;
  if (text.size() <= kRtcUserIdMax) return text;
  const int room = kRtcUserIdMax - int(head.size());
  // Without room for even one account character, the last return simply cuts the text at the
  // limit.
  if (room > 0) return head + accountId.right(room);
  return text.left(kRtcUserIdMax);
}

// A URL that is not a local file is refused, as toLocalFile would give an empty path for it.
bool Utils::saveDeviceIpWorkbook(const QUrl& file, const QVariantList& rows, const QStringList& headers) {
  if (!file.isLocalFile()) return false;
  return DeviceIpWorkbook::save(file.toLocalFile(), rows, headers);
}

namespace {

// An IP literal or single-label host gets a host-only cookie; a ".domain" a domain cookie.
void applyCookie(const QString& domain, const QNetworkCookie& cookie, bool remove) {
  // Setting and deleting both go through here so that the scope is worked out the same way; a
  // deletion scoped differently from the original cookie would not match it.
  auto* store = QQuickWebEngineProfile::defaultProfile()->cookieStore();
  QNetworkCookie scoped(cookie);
  QUrl origin;
  if (domain.startsWith(QLatin1Char('.')))
    scoped.setDomain(domain);
  else
    origin = QUrl(QStringLiteral("https://%1/").arg(domain));
  if (remove)
    store->deleteCookie(scoped, origin);
  else
    store->setCookie(scoped, origin);
}

}  // namespace

void Utils::setCookie(const QString& domain, const QString& name, const QString& value) {
  QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
  cookie.setSecure(true);
  applyCookie(domain, cookie, false);
  const QPair<QString, QString> key(domain, name);
  // Each pair is kept once however often its value changes, and it stays listed after a deletion,
  // so the cookie can be set and deleted again.
  if (!cookiesSet_.contains(key)) cookiesSet_.append(key);
}

void Utils::deleteCookies(const QString& name) {
  for (const auto& [domain, cookieName] : std::as_const(cookiesSet_)) {
    if (cookieName != name) continue;
    QNetworkCookie cookie(name.toUtf8());
    cookie.setSecure(true);
    applyCookie(domain, cookie, true);
  }
}

void Utils::openApp(const QString& filePath) {
  // Started directly with the path as its one argument, never through a shell.
  QProcess::startDetached(QStringLiteral("xdg-open"), {filePath});
}

// True means that the file is gone, whether it was removed now or was not there before.
bool Utils::removeFile(const QString& filePath) { return !QFile::exists(filePath) || QFile::remove(filePath); }

// The signature is expected beside the package: "app.deb" is checked against "app.deb.sig". A
// build without a configured key makes this false for any file.
bool Utils::verifyUpdateSignature(const QString& filePath) {
  return UpdateSignature::verify(filePath, filePath + QStringLiteral(".sig"), UpdateSignature::publisherKey());
}

QString Utils::uuid() const { return QUuid::createUuid().toString(QUuid::Id128); }

qint64 Utils::milliseconds() const { return QDateTime::currentMSecsSinceEpoch(); }

// Creates only the last folder of the path; its parent must exist already.
bool Utils::createDirectory(const QString& path) { return QDir().mkdir(path); }

QString Utils::fileInside(const QString& dirPath, const QString& fileName) const {
  if (dirPath.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
      fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
    return {};
  // A relative dirPath is resolved against the current directory, and "." and ".." parts are
  // folded, so that the comparison below sees one spelling: "/a/b/../c" with "x.txt" gives
  // "/a/c/x.txt", whose parent is "/a/c".
  const QDir dir(QDir::cleanPath(QDir(dirPath).absolutePath()));
  const QString path = QDir::cleanPath(dir.absoluteFilePath(fileName));
  // Checks the finished path as well as the name, in case a name without separators still resolves
  // to another folder. Whether the file exists is not checked.
  if (QFileInfo(path).absolutePath() != dir.absolutePath()) return {};
  return path;
}

QString Utils::getClipboradText() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

// A keepDays below 1 is refused, because 0 would put the limit at the present moment and expire
// logs written just before. The lambda copies its values and calls a static method, so it depends
// on neither the caller's strings nor this object.
void Utils::cleanupOldLogs(const QString& dirPath, int keepDays) {
  if (dirPath.isEmpty() || keepDays < 1) return;
  QThreadPool::globalInstance()->start([dirPath, keepDays] { removeOldLogs(dirPath, keepDays); });
}

// A log expires by its modification time or, failing that, by the date in its name, so an old log
// that was touched or copied recently still goes. With keepDays 7 on the 15th the date limit is
// the 8th: a name dated the 7th expires, one dated the 8th does not. Subfolders are not entered,
// and links are skipped.
void Utils::removeOldLogs(const QString& dirPath, int keepDays) {
  const QDir dir(dirPath);
  if (!dir.exists()) return;
  const QDateTime timeLimit = QDateTime::currentDateTime().addDays(-keepDays);
  const QDate dateLimit = QDate::currentDate().addDays(-keepDays);
  static const QRegularExpression datePattern(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})"));
  int scanned = 0, removed = 0, failed = 0, attempts = 0;
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
  for (const QFileInfo& info : files) {
    ++scanned;
    bool expired = info.lastModified() < timeLimit;
    if (!expired) {
      const QRegularExpressionMatch match = datePattern.match(info.fileName());
      // Digits that form no real date, such as month 13, give an invalid QDate, and the file is
      // then judged by its modification time alone.
      const QDate date = match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
      expired = date.isValid() && date < dateLimit;
    }
    if (!expired) continue;
    if (QFile::remove(info.absoluteFilePath())) {
      ++removed;
    } else {
      ++failed;
    }
    // A short rest after every 50 attempts spreads the disk load of a large clean-up.
    if (++attempts % kDeletionsPerPause == 0) QThread::msleep(10);
  }
  qInfo().noquote() << "[LogCleanup] dir=" + dirPath << "keepDays=" + QString::number(keepDays)
                    << "scanned=" + QString::number(scanned) << "removed=" + QString::number(removed)
                    << "failed=" + QString::number(failed);
}

// One file per day; its dated name and .log ending fit the pattern by which removeOldLogs judges
// age.
QString Utils::startupTimingPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
  return folder + QStringLiteral("/startup-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".log");
}

// Appends one line and closes the file again, so each stage is on record even if a later one never
// finishes. If the file cannot be opened, the line is dropped silently, as timing must not hold up
// the start. An itemCount left out is written as items=-1.
void Utils::logStartupTiming(const QString& stage, qlonglong elapsedMs, int itemCount) {
  const QString path = startupTimingPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  QTextStream out(&file);
  out << QStringLiteral("[%1] stage=%2 elapsed_ms=%3 items=%4")
             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), stage)
             .arg(elapsedMs)
             .arg(itemCount)
      << '\n';
}
