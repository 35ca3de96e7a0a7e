#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QLocalSocket;

// The crash reporter's settings (root-context `CrashReporter`). The companion
// process exists only on other platforms, so publishing reaches nobody here.
class CrashReporterBridge : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxLineBytes = 65536;

  explicit CrashReporterBridge(QObject* parent);
  ~CrashReporterBridge() override;

  static CrashReporterBridge* instance();

  Q_INVOKABLE void start(const QString& language);
  Q_INVOKABLE void markExpectedExit();
  Q_INVOKABLE void ensureReporter();
  Q_INVOKABLE void triggerTestCrash();
  Q_INVOKABLE void setCrashDumpAutoUpload(bool enabled);
  // The login token among the headers is left out: nothing here needs it.
  void setUpload(const QString& api, const QJsonObject& headers);
  void setAnalytics(const QJsonObject& analytics);
  void publish();

  QJsonObject settings() const { return settings_; }

 private:
  QJsonObject settings_;
  bool testMode = false;
  QLocalSocket* socket = nullptr;
};
