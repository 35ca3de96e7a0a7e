/*
 * Wraps a copy of one device record as a tree item. Four fields can be read by role, and
 * deviceData gives access to the whole record, including changes made in place.
 */
#include "DeviceItem.h"

DeviceItem::DeviceItem(const DeviceData& device) : device_(device) {}

QVariant DeviceItem::data(int role) const {
  switch (role) {
    case DeviceRole::PadCode:
      return device_.padCode;
    case DeviceRole::PadName:
      return device_.padName;
    case DeviceRole::MarkColor:
      return device_.markColor;
    case DeviceRole::MarkRemark:
      return device_.markRemark;
    default:
      return {};
  }
}

bool DeviceItem::setData(int role, const QVariant& value) {
  // Just the name can be written by role.
  if (role != DeviceRole::PadName) return false;
  device_.padName = value.toString();
  return true;
}

int DeviceItem::type() const { return 1; }

DeviceData& DeviceItem::deviceData() { return device_; }

const DeviceData& DeviceItem::deviceData() const { return device_; }
