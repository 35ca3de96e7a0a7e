/*
 * Sorts the devices of a reply into one group per user they are authorised to.
 */
#include "AuthTreeModel.h"

AuthTreeModel::AuthTreeModel(QObject* parent) : TreeModel(parent) {}

void AuthTreeModel::setUserIdSource(UserIdSource source) { userIdSource_ = std::move(source); }

void AuthTreeModel::applyChanges(const QByteArray& text) { TreeModel::applyChanges(text); }

void AuthTreeModel::parseData(const QByteArray& text, QList<GroupData>& groups, DevicesByGroup& devicesByGroup) {
  // Without an array in the reply both outputs are left as they came in.
  const std::optional<QJsonArray> array = replyArray(text);
  if (!array) return;
  const int userId = userIdFrom(userIdSource_);
  for (const QJsonValue& element : *array) {
    const QJsonObject object = element.toObject();
    DeviceData device;
    parseDevice(object, device);
    // Skips devices with no grantee and those granted to the signed-in user.
    if (device.authorizedUserId <= 0 || device.authorizedUserId == userId) continue;
    // The record's conversion also takes an id sent as numeric text, so the
    // grantee id and the listing test agree.
    const qint64 granteeId = device.authorizedUserId;
    // The append below creates the entry this tests for, so a grantee gets one group, named after
    // its first device.
    if (!devicesByGroup.contains(granteeId)) {
      GroupData group;
      group.groupId = granteeId;
      group.groupName = object.value(QLatin1String("authorizedMobilePhone")).toVariant().toString();
      groups.append(group);
    }
    device.groupId = granteeId;
    devicesByGroup[granteeId].append(device);
  }
  // The counts are only known once all devices are placed.
  for (GroupData& group : groups) group.groupPadCount = int(devicesByGroup.value(group.groupId).size());
}
