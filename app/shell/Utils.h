#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

// Small services the user interface needs and QML cannot do itself.
class Utils : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QString getMachineId() const;
  Q_INVOKABLE QString rtcUserId(const QString& accountId, const QString& prefix = QString()) const;
  Q_INVOKABLE bool saveDeviceIpWorkbook(const QUrl& file, const QVariantList& rows, const QStringList& headers);
  Q_INVOKABLE void setCookie(const QString& domain, const QString& name, const QString& value);
  // Deletes every cookie of that name set through setCookie in this run.
  Q_INVOKABLE void deleteCookies(const QString& name);
  Q_INVOKABLE void openApp(const QString& filePath);
  Q_INVOKABLE bool removeFile(const QString& filePath);
  Q_INVOKABLE bool verifyUpdateSignature(const QString& filePath);
  Q_INVOKABLE QString uuid() const;
  Q_INVOKABLE qint64 milliseconds() const;
  Q_INVOKABLE bool createDirectory(const QString& path);
  // The path of a file named `fileName` directly inside `dirPath`; empty when the name
  // would lead anywhere else (separators, "..", an absolute name).
  Q_INVOKABLE QString fileInside(const QString& dirPath, const QString& fileName) const;
  Q_INVOKABLE QString getClipboradText() const;
  Q_INVOKABLE void cleanupOldLogs(const QString& dirPath, int keepDays = 7);
  Q_INVOKABLE void logStartupTiming(const QString& stage, qlonglong elapsedMs, int itemCount = -1);

  // The user id for streaming rooms, for a given machine id (at most 27 characters).
  static QString rtcUserIdFor(const QString& machineId, const QString& accountId, const QString& prefix);
  // The clean-up body, run on a pool thread by cleanupOldLogs.
  static void removeOldLogs(const QString& dirPath, int keepDays);
  static QString startupTimingPath();

 private:
  QList<QPair<QString, QString>> cookiesSet_;  // domain, name
};
