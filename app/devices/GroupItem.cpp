#include "GroupItem.h"

#include "DeviceData.h"

GroupItem::GroupItem(const GroupData &group) : m_group(group) {}

QVariant GroupItem::data(int role) const {
  switch (role) {
  case DeviceRole::GroupId: return QVariant::fromValue(m_group.groupId);
  case DeviceRole::GroupName: return m_group.groupName;
  default: return {};
  }
}

int GroupItem::type() const {
  return 0;
}

GroupData &GroupItem::groupData() {
  return m_group;
}

const GroupData &GroupItem::groupData() const {
  return m_group;
}
