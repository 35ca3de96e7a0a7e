#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariantMap>

// The three forms of a threat report: the observation frozen into an event
// object (what the outbox stores), the wire bytes (one Analysis with one Log)
// and the judgement of the service's reply. Stateless; any thread.
class ThreatReportCodec {
 public:
  // Build and run identity. An empty appId means "not initialised yet".
  struct Context {
    QString appId;
    QString channel;
    QString versionName;
    QString runId;
    qint64 versionCode = 0;
  };

  // Empty object when the event name or the fields are refused.
  static QJsonObject capture(const QString& eventName, const QVariantMap& fields, const QMap<QString, QString>& globals,
                             const QString& device, const Context& context);

  // Serialized Analysis, or empty bytes when the stored event is refused.
  static QByteArray encode(const QJsonObject& event, const Context& context, qint64 droppedTotal);

  // True only for the protobuf acknowledgement {1: 0, 2: "success"}.
  static bool acceptedReply(const QByteArray& body);

  // The event's "id" as a UUID; null unless it is exactly the 8-4-4-4-12
  // form, with or without braces.
  static QUuid eventId(const QJsonObject& event);

 private:
  static bool fieldContractHolds(const QVariantMap& fields);
  static QJsonObject metadataOf(const Context& context);
};
