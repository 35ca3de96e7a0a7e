/*
 * Mirrors the ticked or highlighted devices of a tree as flat rows, driven by the tree's signals.
 * A reset compares the whole tree with the rows, while changes and insertions go device by device
 * through reconcile, which adds, updates or drops the row with that equipment id. The rows store
 * device records only: ticks and highlights are read from the tree when asked for, and setData
 * writes them back there. Views are told of row-level changes and never of a reset, so surviving
 * rows keep their place.
 */
#include "SelectedListModel.h"

#include "TreeModel.h"

#include <QSet>

SelectedListModel::SelectedListModel(QObject* parent) : QAbstractListModel(parent) {}

void SelectedListModel::setSourceModel(TreeModel* tree) {
  // The old tree's connections go first; otherwise its signals would keep reaching the slots,
  // which read from source_, by then a different tree.
  for (const QMetaObject::Connection& connection : std::as_const(connections_)) disconnect(connection);
  connections_.clear();
  source_ = tree;
  // With no tree the rows stay as they are; clearAllData is what empties the list.
  if (!tree) return;
  connections_ = {
      connect(tree, &QAbstractItemModel::modelReset, this, &SelectedListModel::onSourceReset),
      connect(tree, &QAbstractItemModel::dataChanged, this, &SelectedListModel::onSourceDataChanged),
      connect(tree, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SelectedListModel::onSourceRowsAboutToBeRemoved),
      connect(tree, &QAbstractItemModel::rowsInserted, this, &SelectedListModel::onSourceRowsInserted),
  };
  onSourceReset();
}

void SelectedListModel::clearAllData() {
  // An empty list would announce a removal from row 0 to row -1, which is not a valid range.
  if (rows_.isEmpty()) return;
  beginRemoveRows({}, 0, int(rows_.size()) - 1);
  rows_.clear();
  endRemoveRows();
}

int SelectedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant SelectedListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const DeviceData& device = rows_.at(index.row());
  switch (role) {
    case DeviceRole::ItemType:
      return 1;
    case DeviceRole::ItemData:
      return QVariant::fromValue(device);
    case DeviceRole::Checked:
      return source_ ? source_->isDeviceChecked(device.equipmentId) : false;
    case DeviceRole::Selected:
      return source_ ? source_->isDeviceSelected(device.equipmentId) : false;
    default:
      return deviceDataValue(device, role);
  }
}

// Only the tree is written to and no dataChanged is emitted here; this list's rows move when the
// tree's own signal arrives at reconcile.
bool SelectedListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !source_ || index.row() < 0 || index.row() >= rows_.size()) return false;
  const qint32 id = rows_.at(index.row()).equipmentId;
  if (role == DeviceRole::Selected) {
    source_->selectDevice(id, value.toBool());
    return true;
  }
  if (role == DeviceRole::Checked) {
    source_->checkDevice(id, value.toBool());
    return true;
  }
  return false;
}

QHash<int, QByteArray> SelectedListModel::roleNames() const {
  // The names come from the tree, so a view attached before setSourceModel finds none.
  return source_ ? source_->roleNames() : QHash<int, QByteArray>();
}

int SelectedListModel::rowOfId(qint32 equipmentId) const {
  for (int row = 0; row < rows_.size(); ++row) {
    if (rows_.at(row).equipmentId == equipmentId) return row;
  }
  return -1;
}

void SelectedListModel::removeRow(int row) {
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  endRemoveRows();
}

void SelectedListModel::appendRecord(const DeviceData& device) {
  const int row = int(rows_.size());
  beginInsertRows({}, row, row);
  rows_.append(device);
  endInsertRows();
}

void SelectedListModel::reconcile(const DeviceData& device, bool wanted) {
  const int row = rowOfId(device.equipmentId);
  if (row < 0) {
    if (wanted) appendRecord(device);
    return;
  }
  if (!wanted) {
    removeRow(row);
    return;
  }
  // The same id under a new pad code counts as a different row, so views see a removal and an
  // insertion. The device moves to the end: in a list of four, row 1 goes and comes back as row 3.
  if (rows_.at(row).padCode != device.padCode) {
    removeRow(row);
    appendRecord(device);
    return;
  }
  rows_[row] = device;
  const QModelIndex changed = index(row, 0);
  // An empty role list tells views that any role may have changed.
  emit dataChanged(changed, changed, {});
}

void SelectedListModel::onSourceReset() {
  if (!source_) return;
  // The wanted devices are gathered before any row is touched, then stale rows go and the rest are
  // updated or appended. With rows 5, 7, 9 and a tree that yields 9, 5, 3, row 7 is dropped and
  // the list ends as 5, 9, 3.
  QList<DeviceData> wanted;
  QSet<qint32> wantedIds;
  for (int groupRow = 0; groupRow < source_->rowCount(); ++groupRow) {
    const QModelIndex group = source_->index(groupRow, 0);
    for (int row = 0; row < source_->rowCount(group); ++row) {
      const QModelIndex device = source_->index(row, 0, group);
      if (device.data(DeviceRole::Checked).toBool() || device.data(DeviceRole::Selected).toBool()) {
        wanted.append(device.data(DeviceRole::ItemData).value<DeviceData>());
        wantedIds.insert(wanted.constLast().equipmentId);
      }
    }
  }
  // Runs from the end, since a removal shifts only the rows behind it.
  for (int row = int(rows_.size()) - 1; row >= 0; --row) {
    if (!wantedIds.contains(rows_.at(row).equipmentId)) removeRow(row);
  }
  for (const DeviceData& device : std::as_const(wanted)) reconcile(device, true);
}

void SelectedListModel::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                            const QList<int>&) {
  if (!source_ || !topLeft.isValid() || !bottomRight.isValid()) return;
  const QModelIndex parent = topLeft.parent();
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    const QModelIndex device = source_->index(row, 0, parent);
    // Group rows change too, but only items of type 1 are devices.
    if (device.data(DeviceRole::ItemType).toInt() != 1) continue;
    const bool wanted = device.data(DeviceRole::Checked).toBool() || device.data(DeviceRole::Selected).toBool();
    reconcile(device.data(DeviceRole::ItemData).value<DeviceData>(), wanted);
  }
}

// A tree rebuilt by insertions brings back its ticked and highlighted devices this way.
void SelectedListModel::onSourceRowsInserted(const QModelIndex& parent, int first, int last) {
  // Devices sit below a group, so insertions at the top level are passed over.
  if (!source_ || !parent.isValid()) return;
  for (int row = first; row <= last; ++row) {
    const QModelIndex device = source_->index(row, 0, parent);
    if (device.data(DeviceRole::ItemType).toInt() != 1) continue;
    if (device.data(DeviceRole::Checked).toBool() || device.data(DeviceRole::Selected).toBool())
      reconcile(device.data(DeviceRole::ItemData).value<DeviceData>(), true);
  }
}

// Works before the removal because the ids can still be read from the tree then; afterwards the
// indexes would be gone.
void SelectedListModel::onSourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (!source_) return;
  QSet<qint32> ids;
  for (int row = first; row <= last; ++row) {
    const QModelIndex item = source_->index(row, 0, parent);
    // Qt announces only the group row when a group goes, so its devices are collected here by
    // hand.
    if (item.data(DeviceRole::ItemType).toInt() == 0) {
      for (int child = 0; child < source_->rowCount(item); ++child)
        ids.insert(source_->index(child, 0, item).data(DeviceRole::EquipmentId).toInt());
    } else {
      ids.insert(item.data(DeviceRole::EquipmentId).toInt());
    }
  }
  for (int row = int(rows_.size()) - 1; row >= 0; --row) {
    if (ids.contains(rows_.at(row).equipmentId)) removeRow(row);
  }
}
