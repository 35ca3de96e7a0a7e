/*
 * Declares the tree item that owns a copy of one device record and exposes it by role or directly.
 */
#pragma once

#include "DeviceData.h"
#include "TreeItem.h"

class DeviceItem : public TreeItem {
 public:
  explicit DeviceItem(const DeviceData& device);

  QVariant data(int role) const override;
  bool setData(int role, const QVariant& value) override;
  int type() const override;

  DeviceData& deviceData();
  const DeviceData& deviceData() const;

 private:
  DeviceData device_;
};
