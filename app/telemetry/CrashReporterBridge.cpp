/*
 * Keeps one settings document and writes it whole to a local socket after each change. Each of the
 * three setters replaces only its own members and ends in publish(). instance() returns the bridge
 * built last, or null once that one is destroyed.
 */
#include "CrashReporterBridge.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>

namespace {

QPointer<CrashReporterBridge>& registered() {
  static QPointer<CrashReporterBridge> bridge;
  return bridge;
}

}  // namespace

CrashReporterBridge::CrashReporterBridge(QObject* parent) : QObject(parent) {
  registered() = this;
  setAnalytics(QJsonObject());
}

CrashReporterBridge::~CrashReporterBridge() = default;

CrashReporterBridge* CrashReporterBridge::instance() { return registered().data(); }

void CrashReporterBridge::start(const QString& language) { Q_UNUSED(language); }

void CrashReporterBridge::markExpectedExit() {}

void CrashReporterBridge::ensureReporter() {}

void CrashReporterBridge::triggerTestCrash() {}

void CrashReporterBridge::setUpload(const QString& api, const QJsonObject& headers) {
  QJsonObject kept = headers;
  // The token is taken out of the copy, so it does not enter the document.
  kept.remove(QStringLiteral("token"));
  settings_.insert(QStringLiteral("api"), api);
  settings_.insert(QStringLiteral("headers"), kept);
  publish();
}

void CrashReporterBridge::setCrashDumpAutoUpload(bool enabled) {
  settings_.insert(QStringLiteral("crashDumpAutoUpload"), enabled);
  publish();
}

void CrashReporterBridge::setAnalytics(const QJsonObject& analytics) {
  QJsonObject copy = analytics;
  // Inserted after copying, so the bridge's own value replaces one given by the caller.
  copy.insert(QStringLiteral("crashReportTestMode"), testMode);
  settings_.insert(QStringLiteral("analytics"), copy);
  publish();
}

void CrashReporterBridge::publish() {
  const QByteArray line = QJsonDocument(settings_).toJson(QJsonDocument::Compact);
  // No queue and no retry: the next change publishes the whole document again.
  if (!socket || socket->state() != QLocalSocket::ConnectedState || line.size() > kMaxLineBytes) return;
  // Compact JSON escapes line breaks inside strings, so the newline marks the end of one document.
  socket->write(line + '\n');
  socket->flush();
}
