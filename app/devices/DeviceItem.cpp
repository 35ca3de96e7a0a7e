#include "DeviceItem.h"

DeviceItem::DeviceItem(const DeviceData &device) : m_device(device) {}

QVariant DeviceItem::data(int role) const {
  switch (role) {
  case DeviceRole::PadCode: return m_device.padCode;
  case DeviceRole::PadName: return m_device.padName;
  case DeviceRole::MarkColor: return m_device.markColor;
  case DeviceRole::MarkRemark: return m_device.markRemark;
  default: return {};
  }
}

bool DeviceItem::setData(int role, const QVariant &value) {
  if (role != DeviceRole::PadName)
    return false;
  m_device.padName = value.toString();
  return true;
}

int DeviceItem::type() const {
  return 1;
}

DeviceData &DeviceItem::deviceData() {
  return m_device;
}

const DeviceData &DeviceItem::deviceData() const {
  return m_device;
}
