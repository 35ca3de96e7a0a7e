/*
 * Turns a literal table of groups into the group list and the device map that
 * TreeModel::applyParsedChanges takes, and applies both together so that they agree.
 */
#pragma once

#include "TreeModel.h"

#include <QList>
#include <QPair>
#include <QString>

// Small trees for the tree tests: groups of (code, equipment id) devices.
struct TreeShape {
  struct Group {
    qint64 id;
    QString name;
    QList<QPair<QString, int>> devices;
  };
  QList<Group> groups;

  QList<GroupData> groupList() const {
    QList<GroupData> list;
    for (const Group &group : groups)
      list.append({group.id, group.name, qint32(group.devices.size())});
    return list;
  }

  DevicesByGroup devices() const {
    DevicesByGroup map;
    for (const Group &group : groups) {
      QList<DeviceData> list;
      for (const auto &[code, id] : group.devices) {
        DeviceData device;
        // Code "A" gives the name "Name A"; fields not set here keep the defaults of DeviceData.
        device.padCode = code;
        device.padName = "Name " + code;
        device.equipmentId = id;
        device.groupId = group.id;
        list.append(device);
      }
      // A group without devices still gets an entry, holding an empty list.
      map.insert(group.id, list);
    }
    return map;
  }

  void applyTo(TreeModel &model) const { model.applyParsedChanges(groupList(), devices()); }
};
