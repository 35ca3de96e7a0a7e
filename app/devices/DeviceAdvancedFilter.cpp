/*
 * Decides whether a device row passes the advanced filter. matches walks the given map and looks
 * each key up in criteria(), which names the model role to read and the kind of comparison.
 * criterionMatches then reads the row through that role and compares it with the listed values.
 * The first key that fails ends the walk. Expiry times and the current time passed in must both be
 * in milliseconds.
 */
#include "DeviceAdvancedFilter.h"

#include "DeviceData.h"

#include <QHash>

namespace {

constexpr qint64 kDayMs = 86400000;
// Filter value that stands for all custom devices, whatever their config name.
const QString kCustomRealMachine = QStringLiteral("__custom_real_machine__");
// Supplier type, compared as text, that splits the rows: only these can match timedStatus, and
// they never match remainDays.
const QString kTimed = QStringLiteral("6");

enum class Kind { Text, Number, ConfigCode, Proxy, Remark, TimedStatus, RemainDays };

struct Criterion {
  Kind kind;
  int role;
};

// Key of the criteria map -> what of the row its values are compared with.
const QHash<QString, Criterion>& criteria() {
  // A key has an effect only if it is listed here. The role need not share the key's name:
  // configCode is compared with the ConfigName role.
  static const QHash<QString, Criterion> table = {
      {QStringLiteral("group"), {Kind::Number, DeviceRole::GroupId}},
      {QStringLiteral("supplierType"), {Kind::Text, DeviceRole::SupplierType}},
      {QStringLiteral("countryCode"), {Kind::Text, DeviceRole::CountryCode}},
      {QStringLiteral("configCode"), {Kind::ConfigCode, DeviceRole::ConfigName}},
      // The service reports the Android version label in goodMonthName.
      {QStringLiteral("androidVersion"), {Kind::Text, DeviceRole::GoodMonthName}},
      {QStringLiteral("cvmStatus"), {Kind::Number, DeviceRole::CvmStatus}},
      {QStringLiteral("authorizeStatus"), {Kind::Text, DeviceRole::AuthorizeStatus}},
      {QStringLiteral("shareStatus"), {Kind::Text, DeviceRole::ShareStatus}},
      {QStringLiteral("imageVersion"), {Kind::Number, DeviceRole::ImageVersion}},
      {QStringLiteral("proxy"), {Kind::Proxy, DeviceRole::ProxyId}},
      {QStringLiteral("remark"), {Kind::Remark, DeviceRole::MarkRemark}},
      {QStringLiteral("timedStatus"), {Kind::TimedStatus, DeviceRole::Status}},
      {QStringLiteral("remainDays"), {Kind::RemainDays, DeviceRole::SignExpirationTimeTamp}},
  };
  return table;
}

bool anyText(const QVariantList& values, const QString& rowText) {
  for (const QVariant& value : values) {
    if (value.toString() == rowText) return true;
  }
  return false;
}

// Values that are not numeric convert to 0 and so match a row number of 0.
bool anyNumber(const QVariantList& values, qint64 rowNumber) {
  for (const QVariant& value : values) {
    if (value.toLongLong() == rowNumber) return true;
  }
  return false;
}

// The day windows include each other: with two days left a row matches "3" and "7" but not "1".
// Exactly one day left still matches "1".
bool remainDaysMatch(const QString& value, qint64 expiry, qint64 nowMs) {
  const qint64 remaining = expiry - nowMs;
  // An expiry of 0 or less means there is none, so such a row is not reported as expired.
  if (value == QLatin1String("expired")) return expiry > 0 && remaining <= 0;
  // Stays 0 for an unknown value, which then matches nothing.
  qint64 days = 0;
  if (value == QLatin1String("1"))
    days = 1;
  else if (value == QLatin1String("3"))
    days = 3;
  else if (value == QLatin1String("7"))
    days = 7;
  return days > 0 && remaining > 0 && remaining <= days * kDayMs;
}

bool criterionMatches(const Criterion& criterion, const QVariantList& values, const QModelIndex& row, qint64 nowMs) {
  const QVariant rowValue = row.data(criterion.role);
  switch (criterion.kind) {
    case Kind::Text:
      return anyText(values, rowValue.toString());
    case Kind::Number:
      return anyNumber(values, rowValue.toLongLong());
    case Kind::ConfigCode:
      // A custom row is compared under the marker alone, so picking its config name does not find
      // it.
      return anyText(values, row.data(DeviceRole::Custom).toInt() == 1 ? kCustomRealMachine : rowValue.toString());
    case Kind::Proxy:
      // A missing id converts to 0 and counts as "none".
      return anyText(values, rowValue.toInt() < 1 ? QStringLiteral("none") : QStringLiteral("has"));
    case Kind::Remark:
      return anyText(values, rowValue.toString().trimmed().isEmpty() ? QStringLiteral("none") : QStringLiteral("has"));
    case Kind::TimedStatus: {
      if (row.data(DeviceRole::SupplierType).toString() != kTimed) return false;
      const int status = rowValue.toInt();
      // A status other than 1 or 2 gives empty text, so it matches neither "on" nor "off".
      return anyText(values, status == 1 ? QStringLiteral("on") : status == 2 ? QStringLiteral("off") : QString());
    }
    case Kind::RemainDays: {
      if (row.data(DeviceRole::SupplierType).toString() == kTimed) return false;
      const qint64 expiry = rowValue.toLongLong();
      for (const QVariant& value : values) {
        if (remainDaysMatch(value.toString(), expiry, nowMs)) return true;
      }
      return false;
    }
  }
  // Every kind returns inside the switch; this only gives the function a value on all paths.
  return false;
}

}  // namespace

bool DeviceAdvancedFilter::matches(const QVariantMap& map, const QModelIndex& row, qint64 nowMs) {
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    // A value that does not convert to a list comes out empty and is passed over like an empty
    // one.
    const QVariantList values = it.value().toList();
    if (values.isEmpty()) continue;
    const auto found = criteria().constFind(it.key());
    if (found == criteria().constEnd()) continue;
    if (!criterionMatches(*found, values, row, nowMs)) return false;
  }
  return true;
}
