/*
 * Converts the SDK's device structs to maps for QML, either one for one or as a filtered
 * microphone list.
 */
#include "DeviceLists.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

QVariantList engineDeviceMaps(const std::vector<corvane::DeviceInfo>& devices) {
  QVariantList list;
  for (const corvane::DeviceInfo& device : devices) {
    list.append(QVariantMap{{QStringLiteral("deviceName"), QString::fromStdString(device.name)},
                            {QStringLiteral("deviceId"), QString::fromStdString(device.id)}});
  }
  return list;
}

QVariantList filteredMicrophoneMaps(const std::vector<corvane::DeviceInfo>& devices, int streamType) {
  QVariantList list;
  QSet<QString> seen;
  for (size_t i = 0; i < devices.size(); ++i) {
    const QString name = QString::fromStdString(devices[i].name);
    QString id = devices[i].id.empty() ? name : QString::fromStdString(devices[i].id);
    // Only the first entry can be the alias; a later device with such a name is kept.
    if (i == 0 && name.startsWith(QStringLiteral("default (")) && name.endsWith(QLatin1Char(')'))) continue;
    if (streamType == 3) id = name;
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    // legacyIndex is the position in the unfiltered list: from "default (Mic)", "Mic", "Line" with
    // distinct ids, the two kept get 1 and 2.
    list.append(QVariantMap{{QStringLiteral("deviceId"), id},
                            {QStringLiteral("deviceName"), name},
                            {QStringLiteral("legacyIndex"), static_cast<int>(i)}});
  }
  return list;
}
