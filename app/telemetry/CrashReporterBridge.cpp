#include "CrashReporterBridge.h"

#include <QPointer>

namespace {

QPointer<CrashReporterBridge>& registered() {
  static QPointer<CrashReporterBridge> bridge;
  return bridge;
}

}  // namespace

CrashReporterBridge::CrashReporterBridge(QObject* parent) : QObject(parent) { registered() = this; }

CrashReporterBridge::~CrashReporterBridge() = default;

CrashReporterBridge* CrashReporterBridge::instance() { return registered().data(); }

void CrashReporterBridge::start(const QString& language) { Q_UNUSED(language); }

void CrashReporterBridge::markExpectedExit() {}

void CrashReporterBridge::setUpload(const QString& api, const QJsonObject& headers) {
  settings_.insert(QStringLiteral("api"), api);
  settings_.insert(QStringLiteral("headers"), headers);
  publishSettings();
}

void CrashReporterBridge::setCrashDumpAutoUpload(bool enabled) {
  settings_.insert(QStringLiteral("crashDumpAutoUpload"), enabled);
  publishSettings();
}

void CrashReporterBridge::publishSettings() {}
