/*
 * Builds the JSON and variant data that feed the device models. pad() holds the defaults and the
 * other builders stack on it: group() wraps pads, reply() wraps groups into text, generated()
 * fills a large reply by counting, and device() turns one pad into a variant map.
 */
#include "DeviceReplyFactory.h"

#include <QJsonDocument>

QJsonObject DeviceReplyFactory::pad(const QString &padCode, int equipmentId, const QJsonObject &extra) {
  QJsonObject object{
      {"padCode", padCode},
      {"equipmentId", equipmentId},
      {"padName", QStringLiteral("Phone %1").arg(equipmentId)},
      {"status", 1},
      {"cvmStatus", 100},
      {"streamType", 4},
      {"supplierType", "5"},
      {"signExpirationTimeTamp", 1893456000000LL},
      {"createTime", 1700000000000LL + equipmentId},
      {"countryCode", "SG"},
      {"crvCountryMsg", "Singapore"},
      {"configName", "Pixel"},
      {"goodMonthName", "Android 12"},
      {"authorizeStatus", "unauthorized"},
      {"shareStatus", "UNSHARED"},
      {"imageVersion", 3},
      {"screenshotLink", QStringLiteral("https://shots.invalid/%1.jpg").arg(padCode)},
  };
  // Runs after the defaults, so a key given in both takes the value from extra.
  for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
    object.insert(it.key(), it.value());
  return object;
}

QJsonObject DeviceReplyFactory::group(qint64 groupId, const QString &name, const QJsonArray &pads) {
  return {{"groupId", groupId}, {"groupName", name}, {"groupPadCount", pads.size()}, {"userPads", pads}};
}

QString DeviceReplyFactory::reply(const QJsonArray &groups, int code, const QString &msg) {
  const QJsonObject envelope{{"code", code}, {"msg", msg}, {"data", groups}};
  return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

QString DeviceReplyFactory::generated(int devices, int groups, int revision, int first) {
  QJsonArray data;
  // Rounds up so that every device finds a place: 10 devices in 4 groups give 3, 3, 3 and 1. Later
  // groups can end up empty, as 5 devices in 4 groups give 2, 2, 1 and 0. groups must not be 0.
  const int perGroup = (devices + groups - 1) / groups;
  int next = first;
  for (int g = 0; g < groups; ++g) {
    QJsonArray pads;
    for (int i = 0; i < perGroup && next < first + devices; ++i, ++next) {
      QJsonObject extra{{"cvmStatus", next % 7 == 0 ? 119 : 100},
                        {"authorizedUserId", next % 10 == 0 ? 500 + next % 3 : 0},
                        {"authorizedMobilePhone", QStringLiteral("user%1@example.invalid").arg(next % 3)}};
      // Only a run that includes number 0 has this device, so with first above 0 the revision
      // changes nothing.
      if (next == 0)
        extra.insert("padName", QStringLiteral("Phone 0 rev %1").arg(revision));
      // The number is padded to six digits: 42 becomes AC000042 with id 100042.
      pads.append(pad(QStringLiteral("AC%1").arg(next, 6, 10, QLatin1Char('0')), 100000 + next, extra));
    }
    data.append(group(1000 + g, QStringLiteral("Group %1").arg(g), pads));
  }
  return reply(data);
}

QVariantMap DeviceReplyFactory::device(const QString &padCode, int equipmentId, const QVariantMap &extra) {
  QVariantMap map = pad(padCode, equipmentId).toVariantMap();
  // Merged after the conversion from JSON, so these values keep the variant types the caller gave
  // them.
  for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
    map.insert(it.key(), it.value());
  return map;
}
