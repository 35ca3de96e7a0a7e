#include "BuildInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "BuildInfoValues.h"

QString BuildInfo::version() { return QStringLiteral(ORVO_BUILD_VERSION); }

QString BuildInfo::buildTime() { return QStringLiteral(ORVO_BUILD_TIME); }

QString BuildInfo::commit() { return QStringLiteral(ORVO_BUILD_COMMIT); }

QVariantMap BuildInfo::toMap() {
  return {{QStringLiteral("version"), version()},
          {QStringLiteral("buildTime"), buildTime()},
          {QStringLiteral("commit"), commit()}};
}

QByteArray BuildInfo::toJsonLine() {
  // QJsonObject orders its keys by name, which is the order wanted here.
  const QJsonObject info{{QStringLiteral("buildTime"), buildTime()},
                         {QStringLiteral("commit"), commit()},
                         {QStringLiteral("version"), version()}};
  return QJsonDocument(info).toJson(QJsonDocument::Compact) + '\n';
}
