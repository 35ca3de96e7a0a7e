/*
 * Answers role queries for a group node from its own GroupData: the id and the name have roles,
 * and any other role, the pad count included, yields an invalid QVariant.
 */
#include "GroupItem.h"

#include "DeviceData.h"

GroupItem::GroupItem(const GroupData& group) : group_(group) {}

QVariant GroupItem::data(int role) const {
  switch (role) {
    case DeviceRole::GroupId:
      return QVariant::fromValue(group_.groupId);
    case DeviceRole::GroupName:
      return group_.groupName;
    default:
      return {};
  }
}

int GroupItem::type() const { return 0; }

GroupData& GroupItem::groupData() { return group_; }

const GroupData& GroupItem::groupData() const { return group_; }
