/*
 * Gathers the distinct values found in a device list and hands them over as one map of choice
 * lists. Groups and devices are fed in one at a time, and toMap turns what has been gathered so
 * far into lists. Values are compared as text, so a number and its text form share one entry.
 * Nothing here resets the sets, so each new device list needs a fresh object.
 */
#include "DeviceFilterChoices.h"

#include <algorithm>

namespace {

const QString kValue = QStringLiteral("value");
const QString kLabel = QStringLiteral("label");
const QString kCustomRealMachine = QStringLiteral("__custom_real_machine__");

// Present, not null, and not false, 0 or "" (arrays and objects count as true).
bool isTruthy(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
      return false;
    case QJsonValue::Bool:
      return value.toBool();
    case QJsonValue::Double:
      return value.toDouble() != 0.0;
    case QJsonValue::String:
      return !value.toString().isEmpty();
    default:
      return true;
  }
}

// Goes through QVariant so that the number 6 and the text "6" both give "6"; a null or missing
// value gives an empty string.
QString asText(const QJsonValue& value) { return value.toVariant().toString(); }

// The exact decimal form of a whole number from 0 to 4294967294.
bool wholeNumberKey(const QString& key, quint64& number) {
  // Ten digits at most keep the sum below far from overflowing, and refusing leading zeros means
  // that two different keys never yield the same number: "7" passes, "07" does not.
  if (key.isEmpty() || key.size() > 10 || (key.size() > 1 && key.at(0) == QLatin1Char('0'))) return false;
  number = 0;
  for (const QChar c : key) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    number = number * 10 + quint64(c.unicode() - '0');
  }
  return number <= 4294967294ULL;
}

}  // namespace

void DeviceFilterChoices::ChoiceSet::add(const QString& key, const QVariantMap& entry) {
  const auto found = positions_.constFind(key);
  if (found != positions_.constEnd()) {
    entries_[*found].second = entry;
    return;
  }
  // The size before the append is the index the new entry is about to get, so the position must be
  // stored first.
  positions_.insert(key, int(entries_.size()));
  entries_.append({key, entry});
}

// Keys "10", "abc", "2" come out as "2", "10", "abc".
QVariantList DeviceFilterChoices::ChoiceSet::toList() const {
  QList<QPair<quint64, int>> numeric;
  QList<int> others;
  for (int i = 0; i < entries_.size(); ++i) {
    quint64 number = 0;
    if (wholeNumberKey(entries_.at(i).first, number))
      numeric.append({number, i});
    else
      others.append(i);
  }
  // Pairs sort by number first; keys are distinct, so the numbers are too and the index never
  // decides.
  std::sort(numeric.begin(), numeric.end());
  QVariantList list;
  list.reserve(entries_.size());
  for (const auto& [number, i] : numeric) list.append(entries_.at(i).second);
  for (int i : others) list.append(entries_.at(i).second);
  return list;
}

void DeviceFilterChoices::addGroup(const QJsonObject& group, bool hasDevices) {
  // Groups without devices are not offered. The others are appended as they come, with no check
  // for duplicates.
  if (!hasDevices) return;
  groups_.append(QVariantMap{{kValue, group.value(QLatin1String("groupId")).toVariant()},
                             {kLabel, asText(group.value(QLatin1String("groupName")))}});
}

// Presence is judged on the raw JSON, because a plain field of the record cannot tell a missing
// key from a zero.
void DeviceFilterChoices::addDevice(const QJsonObject& pad, const DeviceData& record) {
  const QJsonValue country = pad.value(QLatin1String("countryCode"));
  if (isTruthy(country)) {
    const QString code = asText(country);
    const QJsonValue countryName = pad.value(QLatin1String("crvCountryMsg"));
    countries_.add(code, {{kValue, code}, {kLabel, isTruthy(countryName) ? asText(countryName) : code}});
  }

  const QString configName = asText(pad.value(QLatin1String("configName")));
  // All phones with custom 1 share a single entry under a fixed key, and their own configuration
  // names are not offered.
  if (asText(pad.value(QLatin1String("custom"))) == QLatin1String("1")) {
    models_.add(kCustomRealMachine,
                {{kValue, kCustomRealMachine}, {kLabel, kCustomRealMachine}, {QStringLiteral("custom"), true}});
  } else if (!configName.trimmed().isEmpty()) {
    // The value stays as stored so that the filter, which compares with the
    // stored name, matches; only the label is trimmed.
    models_.add(configName, {{kValue, configName}, {kLabel, configName.trimmed()}, {QStringLiteral("custom"), false}});
  }

  const QJsonValue monthName = pad.value(QLatin1String("goodMonthName"));
  if (isTruthy(monthName)) {
    const QString text = asText(monthName);
    androidVersions_.add(text, {{kValue, text}, {kLabel, text}});
  }

  const QJsonValue cvmStatus = pad.value(QLatin1String("cvmStatus"));
  // Tests for presence instead of truth, so a status of 0 is still offered.
  if (!cvmStatus.isUndefined() && !cvmStatus.isNull())
    cvmStatuses_.add(QString::number(record.cvmStatus), {{kValue, record.cvmStatus}});

  const QJsonValue authorizeStatus = pad.value(QLatin1String("authorizeStatus"));
  if (isTruthy(authorizeStatus)) authStatuses_.add(asText(authorizeStatus), {{kValue, asText(authorizeStatus)}});

  const QJsonValue imageVersion = pad.value(QLatin1String("imageVersion"));
  if (isTruthy(imageVersion)) imageVersions_.add(asText(imageVersion), {{kValue, asText(imageVersion)}});

  const QJsonValue supplierType = pad.value(QLatin1String("supplierType"));
  if (isTruthy(supplierType)) types_.add(asText(supplierType), {{kValue, asText(supplierType)}});
  // One phone of this type is enough; later phones never clear the flag.
  if (asText(supplierType) == QLatin1String("6")) hasTimed_ = true;
}

QVariantMap DeviceFilterChoices::toMap() const {
  // Every key is present even when nothing was collected, in which case its list is empty.
  return {{QStringLiteral("groups"), groups_},
          {QStringLiteral("countries"), countries_.toList()},
          {QStringLiteral("models"), models_.toList()},
          {QStringLiteral("androidVersions"), androidVersions_.toList()},
          {QStringLiteral("types"), types_.toList()},
          {QStringLiteral("cvmStatuses"), cvmStatuses_.toList()},
          {QStringLiteral("authStatuses"), authStatuses_.toList()},
          {QStringLiteral("imageVersions"), imageVersions_.toList()},
          {QStringLiteral("hasTimed"), hasTimed_}};
}
