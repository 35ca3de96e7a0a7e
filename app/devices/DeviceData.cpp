/*
 * Converts device records to and from maps, compares them and serves single fields by model role.
 * All of it is driven by kFields, where an entry ties a role, a role name, a map key and a member
 * pointer together, so a field added there reaches every one of these functions. fieldIndex()
 * builds the lookups on first use. From there a role or key leads to a position in the table, and
 * std::visit on the member pointer picks the right type.
 */
#include "DeviceData.h"

#include <array>
#include <variant>

namespace {

using FieldMember = std::variant<QString DeviceData::*, qint32 DeviceData::*, qint64 DeviceData::*, bool DeviceData::*>;

struct DeviceField {
  int role;
  // The name views use for the role. It can differ from the map key: "color" is sent as
  // "markColor" and "remark" as "markRemark".
  const char* roleName;
  const char* key;  // nullptr: the service never sends the field
  // The alternative held decides how a value is converted, read and compared. A member of another
  // type needs a new alternative in FieldMember and its own branch in assignField.
  FieldMember member;
};

// The record's fields in the order diffDeviceData reports them: the declaration
// order, except that custom is compared after imageVersion.
const std::array<DeviceField, 50> kFields = {{
    {DeviceRole::PadCode, "padCode", "padCode", &DeviceData::padCode},
    {DeviceRole::SignExpirationTimeTamp, "signExpirationTimeTamp", "signExpirationTimeTamp",
     &DeviceData::signExpirationTimeTamp},
    {DeviceRole::EquipmentId, "equipmentId", "equipmentId", &DeviceData::equipmentId},
    {DeviceRole::GoodConfigName, "goodConfigName", "goodConfigName", &DeviceData::goodConfigName},
    {DeviceRole::AndroidVersionAvatar, "androidVersionAvatar", "androidVersionAvatar",
     &DeviceData::androidVersionAvatar},
    {DeviceRole::ScreenShotDownloadUrl, "screenShotDownloadUrl", "screenShotDownloadUrl",
     &DeviceData::screenShotDownloadUrl},
    {DeviceRole::GoodName, "goodName", "goodName", &DeviceData::goodName},
    {DeviceRole::ConfigId, "configId", "configId", &DeviceData::configId},
    {DeviceRole::CvmStatus, "cvmStatus", "cvmStatus", &DeviceData::cvmStatus},
    {DeviceRole::PadName, "padName", "padName", &DeviceData::padName},
    {DeviceRole::DisplayName, "displayName", "displayName", &DeviceData::displayName},
    {DeviceRole::ConfigName, "configName", "configName", &DeviceData::configName},
    {DeviceRole::GoodMonthName, "goodMonthName", "goodMonthName", &DeviceData::goodMonthName},
    {DeviceRole::PodStatus, "podStatus", "podStatus", &DeviceData::podStatus},
    {DeviceRole::ProxyIp, "proxyIp", "proxyIp", &DeviceData::proxyIp},
    {DeviceRole::ScreenshotLink, "screenshotLink", "screenshotLink", &DeviceData::screenshotLink},
    {DeviceRole::MonthTransferSwitch, "monthTransferSwitch", "monthTransferSwitch", &DeviceData::monthTransferSwitch},
    {DeviceRole::IpAddress, "ipAddress", "ipAddress", &DeviceData::ipAddress},
    {DeviceRole::StartupTime, "startupTime", "startupTime", &DeviceData::startupTime},
    {DeviceRole::PublicIp, "publicIp", "publicIp", &DeviceData::publicIp},
    {DeviceRole::GoodId, "goodId", "goodId", &DeviceData::goodId},
    {DeviceRole::UserId, "userId", "userId", &DeviceData::userId},
    {DeviceRole::CreateTime, "createTime", "createTime", &DeviceData::createTime},
    {DeviceRole::AndroidVersion, "androidVersion", "androidVersion", &DeviceData::androidVersion},
    {DeviceRole::AndroidVersionAvatar2, "androidVersionAvatar2", "androidVersionAvatar2",
     &DeviceData::androidVersionAvatar2},
    {DeviceRole::AndroidVersionAvatar3, "androidVersionAvatar3", "androidVersionAvatar3",
     &DeviceData::androidVersionAvatar3},
    {DeviceRole::ChangeConfig, "changeConfig", "changeConfig", &DeviceData::changeConfig},
    {DeviceRole::SupplierType, "supplierType", "supplierType", &DeviceData::supplierType},
    {DeviceRole::AuthorizedUserId, "authorizedUserId", "authorizedUserId", &DeviceData::authorizedUserId},
    {DeviceRole::AuthorizedExpirationTimeTamp, "authorizedExpirationTimeTamp", "authorizedExpirationTimeTamp",
     &DeviceData::authorizedExpirationTimeTamp},
    {DeviceRole::AuthorizedMobilePhone, "authorizedMobilePhone", "authorizedMobilePhone",
     &DeviceData::authorizedMobilePhone},
    {DeviceRole::AuthorizedCreateTime, "authorizedCreateTime", "authorizedCreateTime",
     &DeviceData::authorizedCreateTime},
    {DeviceRole::AuthorizedExpirationTime, "authorizedExpirationTime", "authorizedExpirationTime",
     &DeviceData::authorizedExpirationTime},
    {DeviceRole::ProxyId, "proxyId", "proxyId", &DeviceData::proxyId},
    {DeviceRole::Status, "status", "status", &DeviceData::status},
    {DeviceRole::Checked, "checked", nullptr, &DeviceData::checked},
    {DeviceRole::Selected, "selected", nullptr, &DeviceData::selected},
    {DeviceRole::GroupId, "groupId", "groupId", &DeviceData::groupId},
    {DeviceRole::CountryCode, "countryCode", "countryCode", &DeviceData::countryCode},
    {DeviceRole::MarkColor, "color", "markColor", &DeviceData::markColor},
    {DeviceRole::MarkRemark, "remark", "markRemark", &DeviceData::markRemark},
    {DeviceRole::Refresh, "refresh", nullptr, &DeviceData::refresh},
    {DeviceRole::ShortId, "shortId", "shortId", &DeviceData::shortId},
    {DeviceRole::ConfigCode, "configCode", "configCode", &DeviceData::configCode},
    {DeviceRole::ShareStatus, "shareStatus", "shareStatus", &DeviceData::shareStatus},
    {DeviceRole::AuthorizeStatus, "authorizeStatus", "authorizeStatus", &DeviceData::authorizeStatus},
    {DeviceRole::ImageId, "imageId", "imageId", &DeviceData::imageId},
    {DeviceRole::ImageVersion, "imageVersion", "imageVersion", &DeviceData::imageVersion},
    {DeviceRole::Custom, "custom", "custom", &DeviceData::custom},
    {DeviceRole::StreamType, "streamType", "streamType", &DeviceData::streamType},
}};

// Both ends belong to the range, hence the + 1.
constexpr int kRoleSpan = DeviceRole::LastDeviceRole - DeviceRole::FirstDeviceRole + 1;

// Lookups built once from the table: field by role, field by map key, role names.
struct FieldIndex {
  // Position in kFields for each role, counted from FirstDeviceRole; -1 where no field has the
  // role.
  std::array<int, kRoleSpan> byRole{};
  QHash<QString, int> byKey;
  QList<std::pair<QString, int>> keyed;  // map key and field, in table order
  QHash<int, QByteArray> roleNames;

  FieldIndex() {
    // Must come before the loop: the zeros from the initialiser would point unused roles at the
    // first field.
    byRole.fill(-1);
    for (int i = 0; i < int(kFields.size()); ++i) {
      const DeviceField& field = kFields[size_t(i)];
      // Written without a range check, so each role in the table has to lie between
      // FirstDeviceRole and LastDeviceRole.
      byRole[size_t(field.role - DeviceRole::FirstDeviceRole)] = i;
      roleNames.insert(field.role, QByteArray(field.roleName));
      // Fields without a key (checked, selected and refresh) stay out of both key lookups, so maps
      // neither set nor receive them. Their roles still work.
      if (field.key) {
        byKey.insert(QString::fromLatin1(field.key), i);
        keyed.append({QString::fromLatin1(field.key), i});
      }
    }
  }
};

// The language runs the construction once, even if several threads make the first call together.
const FieldIndex& fieldIndex() {
  static const FieldIndex index;
  return index;
}

// Conversion follows QVariant: the text "12" fills a number with 12, and a value that cannot be
// converted gives "", 0 or false rather than an error.
void assignField(DeviceData& data, const DeviceField& field, const QVariant& value) {
  // The lambda is compiled once per member type, and if constexpr keeps only the fitting branch.
  // decltype of data.*member is a reference type, which has to be stripped before the comparisons
  // can match.
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(data.*member)>;
        if constexpr (std::is_same_v<T, QString>)
          data.*member = value.toString();
        else if constexpr (std::is_same_v<T, qint32>)
          data.*member = value.toInt();
        else if constexpr (std::is_same_v<T, qint64>)
          data.*member = value.toLongLong();
        else
          data.*member = value.toBool();
      },
      field.member);
}

// The QVariant carries the member's own type, so a qint64 field comes out as a qint64 and not as
// text.
QVariant fieldValue(const DeviceData& data, const DeviceField& field) {
  return std::visit([&](auto member) { return QVariant::fromValue(data.*member); }, field.member);
}

bool fieldDiffers(const DeviceData& a, const DeviceData& b, const DeviceField& field) {
  return std::visit([&](auto member) { return a.*member != b.*member; }, field.member);
}

}  // namespace

DeviceData deviceDataFromMap(const QVariantMap& map) {
  // A fresh record already holds what a missing key converts to (groupId -1,
  // streamType 1), so only the keys present need converting.
  DeviceData data;
  const FieldIndex& index = fieldIndex();
  // Walks the map rather than the table, so unknown keys are skipped. A key that is present but
  // null does overwrite the default: a null groupId becomes 0, not -1.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const auto found = index.byKey.constFind(it.key());
    if (found == index.byKey.constEnd()) continue;
    const DeviceField& field = kFields[size_t(*found)];
    assignField(data, field, it.value());
    // Has to follow the assignment, as it tests the converted value. A streamType sent as 0, null
    // or unreadable text ends as 3, while a missing key leaves it at 1.
    if (field.role == DeviceRole::StreamType && data.streamType == 0) data.streamType = 3;
  }
  // No map key leads to these three, so a converted record starts unchecked, unselected and marked
  // for refresh.
  data.checked = false;
  data.selected = false;
  data.refresh = true;
  return data;
}

// The reverse of deviceDataFromMap except for the three fields without a key and for a streamType
// of 0, which would come back as 3.
QVariantMap deviceDataToMap(const DeviceData& data) {
  QVariantMap map;
  for (const auto& [key, i] : fieldIndex().keyed) map.insert(key, fieldValue(data, kFields[size_t(i)]));
  return map;
}

// Equal records give an empty list. The whole table is compared, so a change of checked, selected
// or refresh is reported too.
QList<int> diffDeviceData(const DeviceData& oldData, const DeviceData& newData) {
  QList<int> roles;
  for (const DeviceField& field : kFields) {
    if (fieldDiffers(oldData, newData, field)) roles.append(field.role);
  }
  return roles;
}

// Both fields have to agree: status 1 with a cvmStatus of 102 does not count as running, nor does
// cvmStatus 100 with status 0.
bool isDeviceRunning(const DeviceData& device) {
  return device.status == 1 && (device.cvmStatus == 100 || device.cvmStatus == 101);
}

bool isDeviceRole(int role) {
  // The range test must come first, because a role outside it would index past the ends of byRole.
  // The second test then rules out gaps in the range.
  return role >= DeviceRole::FirstDeviceRole && role <= DeviceRole::LastDeviceRole &&
         fieldIndex().byRole[size_t(role - DeviceRole::FirstDeviceRole)] >= 0;
}

QVariant deviceDataValue(const DeviceData& data, int role) {
  // Gives an invalid QVariant for a role without a field, and keeps the -1 of such a role from
  // being used as a table position.
  if (!isDeviceRole(role)) return {};
  return fieldValue(data, kFields[size_t(fieldIndex().byRole[size_t(role - DeviceRole::FirstDeviceRole)])]);
}

// The hash belongs to the static index, so the reference stays valid between calls.
const QHash<int, QByteArray>& deviceRoleNames() { return fieldIndex().roleNames; }
