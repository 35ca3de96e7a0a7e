#pragma once

#include <QDebug>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Analytics and runtime telemetry (root-context `ReportHelper`).
class ReportHelper : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE void init(const QString& url, const QString& appId, const QString& channel, const QString& versionName,
                        int versionCode) {
    qDebug() << "ReportHelper::init" << url << appId << channel << versionName << versionCode;
  }
  Q_INVOKABLE void reportLog(const QString& eventId, const QVariant& padCodeOrParams = {},
                             const QVariantMap& params = {}) {
    // The label names the action; with a device code first, the map comes second.
    const bool isPadCode = padCodeOrParams.typeId() == QMetaType::QString;
    const QVariantMap map = isPadCode || !padCodeOrParams.isValid() ? params : asMap(padCodeOrParams);
    const QString padCode = isPadCode ? padCodeOrParams.toString() : QString();
    qDebug() << "ReportHelper::reportLog" << eventId << padCode << map.value(QStringLiteral("label")).toString();
  }
  Q_INVOKABLE void setParam(const QVariantMap& params) { params_ = params; }
  Q_INVOKABLE void trackRuntimeWindow(QObject* window, const QString& role) {
    Q_UNUSED(window);
    qDebug() << "ReportHelper::trackRuntimeWindow" << role;
  }
  Q_INVOKABLE QString cpu() const { return QString(); }
  Q_INVOKABLE QString gpu() const { return QString(); }

 private:
  // Maps from QML arrive as script values.
  static QVariantMap asMap(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QJSValue>()) return v.value<QJSValue>().toVariant().toMap();
    return v.toMap();
  }

  QVariantMap params_;
};
