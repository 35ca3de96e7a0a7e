#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Absolute role ids, shared by the flat list, the trees and the selection list.
namespace DeviceRole {
enum Role : int {
  ItemType = 257,
  ItemData = 258,
  GroupName = 259,
  GroupId = 260,
  GroupPadCount = 261,
  PadCode = 262,
  SignExpirationTimeTamp = 263,
  EquipmentId = 264,
  GoodConfigName = 265,
  AndroidVersionAvatar = 266,
  ScreenShotDownloadUrl = 267,
  GoodName = 268,
  ConfigId = 269,
  CvmStatus = 270,
  PadName = 271,
  ConfigName = 272,
  GoodMonthName = 273,
  PodStatus = 274,
  ProxyIp = 275,
  ScreenshotLink = 276,
  MonthTransferSwitch = 277,
  IpAddress = 278,
  StartupTime = 279,
  PublicIp = 280,
  GoodId = 281,
  UserId = 282,
  CreateTime = 283,
  AndroidVersion = 284,
  AndroidVersionAvatar2 = 285,
  AndroidVersionAvatar3 = 286,
  ChangeConfig = 287,
  SupplierType = 288,
  AuthorizedUserId = 289,
  AuthorizedExpirationTimeTamp = 290,
  AuthorizedMobilePhone = 291,
  AuthorizedCreateTime = 292,
  AuthorizedExpirationTime = 293,
  ProxyId = 294,
  Status = 295,
  Checked = 296,
  Selected = 297,
  CountryCode = 298,
  MarkColor = 299,
  MarkRemark = 300,
  Refresh = 301,
  ShortId = 302,
  DisplayName = 303,
  ConfigCode = 304,
  ShareStatus = 305,
  AuthorizeStatus = 306,
  ImageId = 307,
  ImageVersion = 308,
  Custom = 309,
  StreamType = 310,
  FirstDeviceRole = GroupId,
  LastDeviceRole = StreamType,
};
}

// One cloud phone as the service's device list describes it, plus three flags
// the service never sends (checked, selected, refresh).
struct DeviceData {
  QString padCode;
  qint64 signExpirationTimeTamp = 0;
  qint32 equipmentId = 0;
  QString goodConfigName;
  QString androidVersionAvatar;
  QString screenShotDownloadUrl;
  QString goodName;
  qint32 configId = 0;
  qint32 cvmStatus = 0;
  QString padName;
  QString displayName;
  QString configName;
  QString goodMonthName;
  QString podStatus;
  QString proxyIp;
  QString screenshotLink;
  bool monthTransferSwitch = false;
  QString ipAddress;
  qint64 startupTime = 0;
  QString publicIp;
  qint32 goodId = 0;
  qint32 userId = 0;
  qint64 createTime = 0;
  QString androidVersion;
  QString androidVersionAvatar2;
  QString androidVersionAvatar3;
  qint32 changeConfig = 0;
  QString supplierType;
  qint32 authorizedUserId = 0;
  qint64 authorizedExpirationTimeTamp = 0;
  QString authorizedMobilePhone;
  qint64 authorizedCreateTime = 0;
  qint64 authorizedExpirationTime = 0;
  qint32 proxyId = 0;
  qint32 status = 0;
  bool checked = false;
  bool selected = false;
  qint64 groupId = -1;
  QString countryCode;
  QString markColor;
  QString markRemark;
  bool refresh = false;
  QString shortId;
  QString configCode;
  qint32 custom = 0;
  QString shareStatus;
  QString authorizeStatus;
  QString imageId;
  qint64 imageVersion = 0;
  qint32 streamType = 1;
};

// Only Qt's implicitly shared and plain members: rows move by memmove.
Q_DECLARE_TYPEINFO(DeviceData, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(DeviceData)

DeviceData deviceDataFromMap(const QVariantMap& map);
QVariantMap deviceDataToMap(const DeviceData& data);
QList<int> diffDeviceData(const DeviceData& oldData, const DeviceData& newData);

// status 1 (on) and cvmStatus 100 or 101 (normal, taking a screenshot).
bool isDeviceRunning(const DeviceData& device);

// The field behind a device role (260, 262-310) as a variant of the field's
// type; an invalid variant for any other role.
QVariant deviceDataValue(const DeviceData& data, int role);
bool isDeviceRole(int role);
// The 50 role ids and names of the record ("color" and "remark" for the marks).
const QHash<int, QByteArray>& deviceRoleNames();
