#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The crash reporter's settings (root-context `CrashReporter`). The companion
// process exists only on other platforms, so publishing reaches nobody here.
class CrashReporterBridge : public QObject {
  Q_OBJECT

 public:
  explicit CrashReporterBridge(QObject* parent);
  ~CrashReporterBridge() override;

  static CrashReporterBridge* instance();

  Q_INVOKABLE void start(const QString& language);
  Q_INVOKABLE void markExpectedExit();
  Q_INVOKABLE void setUpload(const QString& api, const QJsonObject& headers);
  Q_INVOKABLE void setCrashDumpAutoUpload(bool enabled);

  QJsonObject settings() const { return settings_; }

 private:
  void publishSettings();

  QJsonObject settings_;
  QJsonObject analytics_;
};
