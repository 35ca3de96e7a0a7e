#pragma once

#include <QJSValue>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

#include "ThreatReportCodec.h"

class QNetworkAccessManager;
class QNetworkReply;
class RuntimeTelemetry;
class ThreatReportDispatcher;

// Analytics events, one protobuf POST each, and threat reports through the durable outbox
// (root-context `ReportHelper`).
class ReportHelper : public QObject {
  Q_OBJECT

 public:
  explicit ReportHelper(QObject* parent = nullptr);
  ~ReportHelper() override;

  // The interface calls with (eventId, map) or (eventId, padCode, map).
  Q_INVOKABLE void reportLog(const QString& eventId, const QVariant& padCodeOrParams = {},
                             const QVariantMap& params = {});
  void reportLog(const QString& eventId, const QVariantMap& map);
  void reportLog(const QString& eventId, const QString& podId, const QVariantMap& map);
  Q_INVOKABLE void reportThreat(const QString& eventId, const QVariantMap& map = {});
  Q_INVOKABLE void updateUserInfo() {}
  Q_INVOKABLE void init(const QString& url, const QString& appId, const QString& channel, const QString& versionName,
                        qint64 versionCode);
  Q_INVOKABLE QString cpu() const;
  Q_INVOKABLE QString gpu() const;
  Q_INVOKABLE void setParam(const QVariantMap& param);
  Q_INVOKABLE void trackRuntimeWindow(QObject* window, const QString& role);

  // Blocking form of reportLog: waits for the POST in a local event loop.
  void reportLogSync(const QString& eventId, const QVariantMap& map);

  // Hands the endpoint, identity, account parameters and latest runtime sample to the crash reporter.
  void publishCrashContext();
  RuntimeTelemetry* runtimeTelemetry() const { return telemetry; }

 signals:
  void threatReportingAboutToStop();

 public slots:
  void onReplyFinished(QNetworkReply* reply);

 private:
  void send(const QString& eventId, const QVariantMap& map, const QString* podId);
  // The serialized Analysis of one event; false when the user id gate or serialization drops it.
  bool buildMessage(const QString& eventId, const QVariantMap& map, const QString* podId, QByteArray* body) const;
  QNetworkRequest protobufRequest(const QString& url) const;
  void post_protobuf(const QString& url, const QByteArray& body);
  static QVariantMap asMap(const QVariant& v);

  QString url;
  qint64 versionCode = 0;
  QString appId;
  QString versionName;
  QString channel;
  QString deviceKey;
  QMap<QString, QString> params;
  std::unique_ptr<ThreatReportDispatcher> dispatcher;
  ThreatReportCodec::Context context;
  QString route;
  RuntimeTelemetry* telemetry = nullptr;
  QNetworkAccessManager* manager = nullptr;
};
