/*
 * Sends analytics events as single protobuf posts and hands threat reports to a dispatcher with
 * its own outbox folder. Both draw on the identity stored by init() and the account parameters
 * stored by setParam(), so those calls come before useful reporting. Analytics events are dropped
 * while the endpoint or a positive user id is missing, whereas threat reports are captured and
 * queued even before init(). Runtime samples travel a third way: each one triggers
 * publishCrashContext(), which gives the crash reporter bridge a fresh copy of the same state.
 */
#include "ReportHelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include "CrashReporterBridge.h"
#include "HardwareInfo.h"
#include "OrvoAnalysisData.pb.h"
#include "RuntimeTelemetry.h"
#include "ThreatReportDispatcher.h"

namespace {
QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::string utf8(const QString& text) { return text.toStdString(); }

// Labels that are not listed get 2, between the scan and cleanup results at 3 and the errors and
// detections at 1.
int threatPriority(const QString& label) {
  if (label == "scan_result" || label == "admin_cleanup" || label == "cleanup_ui") return 3;
  if (label == "process_scan") return 0;
  if (label == "scan_error" || label == "process_detected") return 1;
  return 2;
}
}  // namespace

ReportHelper::ReportHelper(QObject* parent) : QObject(parent) {
  // The machine id serves as device key and, hashed to 64 hex digits, as a folder name free of
  // characters a path could misread.
  deviceKey = QString::fromUtf8(QSysInfo::machineUniqueId());
  manager = new QNetworkAccessManager(this);
  context.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                         QStringLiteral("/threat-report-outbox-v1/") + sha256Hex(deviceKey.toUtf8());
  dispatcher = std::make_unique<ThreatReportDispatcher>(folder);
  if (auto* app = QCoreApplication::instance()) {
    // The signal goes out before shutdown(), so directly connected listeners can still queue a
    // last report.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      emit threatReportingAboutToStop();
      dispatcher->shutdown();
    });
  }
  HardwareInfo::applyTo(params);
  // The callback ignores the sample it is given, since publishCrashContext() reads lastSample()
  // itself. RuntimeTelemetry takes no sample while being constructed, so the telemetry pointer is
  // set before the callback first runs.
  telemetry = new RuntimeTelemetry([this](const QVariantMap&) { publishCrashContext(); }, this);
}

// Releases the dispatcher while the other members and the child objects still exist.
ReportHelper::~ReportHelper() { dispatcher.reset(); }

void ReportHelper::init(const QString& url, const QString& appId, const QString& channel, const QString& versionName,
                        qint64 versionCode) {
  this->url = url;
  this->appId = appId;
  this->channel = channel;
  this->versionName = versionName;
  this->versionCode = versionCode;
  // Sampling publishes the crash context at once, so the identity fields above must already be
  // assigned.
  telemetry->sample(QStringLiteral("reporter_init"), 0, QString());
  context.appId = appId;
  context.channel = channel;
  context.versionName = versionName;
  context.versionCode = versionCode;
  // The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" give different routes.
  route = sha256Hex(url.toUtf8() + '\n' + appId.toUtf8());
  dispatcher->configure(route, context, url, appId);
}

QString ReportHelper::cpu() const { return HardwareInfo::cpu(); }

QString ReportHelper::gpu() const { return HardwareInfo::gpu(); }

void ReportHelper::setParam(const QVariantMap& param) {
  // The new map replaces the old account's values entirely, so the hardware facts have to be put
  // back. They go in last and therefore win over equal keys in param.
  params.clear();
  for (auto it = param.cbegin(); it != param.cend(); ++it) params.insert(it.key(), it.value().toString());
  HardwareInfo::applyTo(params);
  telemetry->sample(QStringLiteral("account_context"), 0, QString());
}

void ReportHelper::trackRuntimeWindow(QObject* window, const QString& role) { telemetry->trackWindow(window, role); }

void ReportHelper::publishCrashContext() {
  CrashReporterBridge* bridge = CrashReporterBridge::instance();
  if (!bridge) return;
  QJsonObject fields;
  for (auto it = params.cbegin(); it != params.cend(); ++it) fields.insert(it.key(), it.value());
  // These three overwrite account parameters of the same name, tying the crash context to this
  // run, process and latest sample.
  fields.insert(QStringLiteral("str3"), telemetry->telemetryRunId());
  fields.insert(QStringLiteral("str4"), QString::number(QCoreApplication::applicationPid()));
  fields.insert(QStringLiteral("str5"), telemetry->lastSample());
  bridge->setAnalytics(QJsonObject{{"url", url},
                                   {"appId", appId},
                                   {"versionName", versionName},
                                   {"versionCode", versionCode},
                                   {"channel", channel},
                                   {"deviceKey", deviceKey},
                                   {"params", fields}});
}

void ReportHelper::reportLog(const QString& eventId, const QVariant& padCodeOrParams, const QVariantMap& map) {
  // A string as second argument is the pad code. Otherwise a valid second argument is itself the
  // parameter map and the third is ignored; only when it is left out does map count.
  if (padCodeOrParams.typeId() == QMetaType::QString) return reportLog(eventId, padCodeOrParams.toString(), map);
  reportLog(eventId, padCodeOrParams.isValid() ? asMap(padCodeOrParams) : map);
}

void ReportHelper::reportLog(const QString& eventId, const QVariantMap& map) { send(eventId, map, nullptr); }

void ReportHelper::reportLog(const QString& eventId, const QString& podId, const QVariantMap& map) {
  send(eventId, map, &podId);
}

// A null podId means no pad code at all, which differs from an empty one: that is still sent.
void ReportHelper::send(const QString& eventId, const QVariantMap& map, const QString* podId) {
  // Until init() supplies an endpoint, events are dropped rather than kept for later.
  if (url.isEmpty()) return;
  QByteArray body;
  if (buildMessage(eventId, map, podId, &body)) post_protobuf(url, body);
}

bool ReportHelper::buildMessage(const QString& eventId, const QVariantMap& map, const QString* podId,
                                QByteArray* body) const {
  com::lumo::event::entity::Log log;
  auto& fields = *log.mutable_params();
  qint64 userId = 0;
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    fields[utf8(it.key())] = utf8(it.value());
    // Missing, non-numeric, zero and negative ids all end at the check below, because toLongLong()
    // gives 0 for text it cannot parse.
    if (it.key() == QLatin1String("userId")) userId = it.value().toLongLong();
  }
  if (userId <= 0) return false;
  // Stored parameters win over the call's, and both over the device code.
  for (auto it = map.cbegin(); it != map.cend(); ++it) fields.insert({utf8(it.key()), utf8(it.value().toString())});
  // insert() leaves an existing key untouched, which is what gives the order of precedence; a
  // "padCode" in params or map stays.
  if (podId) fields.insert({"padCode", utf8(*podId)});
  log.set_eventid(utf8(eventId));
  log.set_timestamp(QDateTime::currentMSecsSinceEpoch());
  log.set_versioncode(versionCode);
  log.set_versionname(utf8(versionName));
  log.set_channel(utf8(channel));
  log.set_devicekey(utf8(deviceKey));
  // Each built message gets its own id, so reporting the same event twice yields two distinct ids.
  log.set_eventuid(utf8(QUuid::createUuid().toString(QUuid::Id128)));
  com::lumo::event::entity::Analysis analysis;
  *analysis.add_params() = log;
  analysis.set_appid(utf8(appId));
  analysis.set_dataversion(3);
  analysis.set_type(5);
  std::string bytes;
  if (!analysis.SerializeToString(&bytes)) return false;
  *body = QByteArray::fromStdString(bytes);
  return true;
}

QNetworkRequest ReportHelper::protobufRequest(const QString& url) const {
  QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-protobuf; charset=utf-8"));
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Logger/1.0"));
  request.setRawHeader("appId", appId.toUtf8());
  return request;
}

void ReportHelper::post_protobuf(const QString& url, const QByteArray& body) {
  QNetworkReply* reply = manager->post(protobufRequest(url), body);
  // The reply stays alive until onReplyFinished() schedules its deletion.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

// Shares the user id gate and message format with reportLog(); a message that cannot be built
// returns at once without waiting.
void ReportHelper::reportLogSync(const QString& eventId, const QVariantMap& map) {
  qDebug() << "reportLogSync" << url << deviceKey << versionName << eventId << map;
  QByteArray body;
  if (!buildMessage(eventId, map, nullptr, &body)) return;
  // A manager of its own, so the wait does not depend on the shared one's other replies.
  auto syncManager = std::make_unique<QNetworkAccessManager>();
  QNetworkReply* reply = syncManager->post(protobufRequest(url), body);
  // A reply that has already finished would not emit the signal again, and the loop would wait
  // forever.
  if (!reply->isFinished()) {
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other events of this thread are handled during the wait, so unrelated slots can run before
    // this method returns.
    loop.exec();
  }
  if (reply->error() != QNetworkReply::NoError)
    qDebug().noquote() << "Sync report failed:" << reply->errorString();
  else
    qDebug() << "Sync report success.";
  reply->deleteLater();
}

void ReportHelper::onReplyFinished(QNetworkReply* reply) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
  if (reply->error() != QNetworkReply::NoError)
    qDebug() << "report log result" << name;
  else
    qDebug() << "report log result ok" << name;
  // Deletion is deferred because the reply is still emitting the signal that led here.
  reply->deleteLater();
}

void ReportHelper::reportThreat(const QString& eventId, const QVariantMap& map) {
  // The account parameters and context are copied into the event now, so a later setParam() does
  // not alter a queued report.
  const QJsonObject event = ThreatReportCodec::capture(eventId, map, params, deviceKey, context);
  if (event.isEmpty()) {
    qCritical() << "Threat report rejected: invalid field contract";
    return;
  }
  const QString label = map.value("label").toString();
  // For three labels the key joins label, str3 and str2: "scan_result" with str3 "7" and str2 "42"
  // gives "scan_result:7:42". Other labels pass an empty key.
  QString coalesce;
  if (label == "process_scan" || label == "scan_result" || label == "admin_cleanup")
    coalesce = label + ':' + map.value("str3").toString() + ':' + map.value("str2").toString();
  dispatcher->enqueue(event, threatPriority(label), coalesce, route);
}

QVariantMap ReportHelper::asMap(const QVariant& v) {
  // A script object can arrive wrapped in a QJSValue, which has to be unwrapped before it can be
  // read as a map.
  if (v.userType() == qMetaTypeId<QJSValue>()) return v.value<QJSValue>().toVariant().toMap();
  return v.toMap();
}
