#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// Builds device-list replies and device maps for the device-model tests and
// the benchmark.
class DeviceReplyFactory {
public:
  // A phone object with the keys the models read; `extra` overrides or adds keys.
  static QJsonObject pad(const QString &padCode, int equipmentId, const QJsonObject &extra = {});
  static QJsonObject group(qint64 groupId, const QString &name, const QJsonArray &pads);
  // The service envelope around a `data` array of group objects.
  static QString reply(const QJsonArray &groups, int code = 200, const QString &msg = "ok");
  // A large reply: `devices` phones spread over `groups` groups, numbered from
  // `first`. `revision` changes the name of phone 0, so two revisions differ
  // in one device.
  static QString generated(int devices, int groups, int revision = 0, int first = 0);
  // The same phone as a variant map, for feeding the flat list directly.
  static QVariantMap device(const QString &padCode, int equipmentId, const QVariantMap &extra = {});
};
