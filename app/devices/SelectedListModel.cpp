#include "SelectedListModel.h"

#include "TreeModel.h"

#include <QSet>

SelectedListModel::SelectedListModel(QObject *parent) : QAbstractListModel(parent) {}

void SelectedListModel::setSourceModel(TreeModel *tree) {
  for (const QMetaObject::Connection &connection : std::as_const(m_connections))
    disconnect(connection);
  m_connections.clear();
  m_source = tree;
  if (!tree)
    return;
  m_connections = {
      connect(tree, &QAbstractItemModel::modelReset, this, &SelectedListModel::onSourceReset),
      connect(tree, &QAbstractItemModel::dataChanged, this, &SelectedListModel::onSourceDataChanged),
      connect(tree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
              &SelectedListModel::onSourceRowsAboutToBeRemoved),
  };
  onSourceReset();
}

void SelectedListModel::clearAllData() {
  if (m_rows.isEmpty())
    return;
  beginRemoveRows({}, 0, int(m_rows.size()) - 1);
  m_rows.clear();
  endRemoveRows();
}

int SelectedListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SelectedListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
    return {};
  const DeviceData &device = m_rows.at(index.row());
  switch (role) {
  case DeviceRole::ItemType: return 1;
  case DeviceRole::ItemData: return QVariant::fromValue(device);
  case DeviceRole::Checked: return m_source ? m_source->isDeviceChecked(device.equipmentId) : false;
  case DeviceRole::Selected: return m_source ? m_source->isDeviceSelected(device.equipmentId) : false;
  default: return deviceDataValue(device, role);
  }
}

bool SelectedListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || !m_source || index.row() < 0 || index.row() >= m_rows.size())
    return false;
  const qint32 id = m_rows.at(index.row()).equipmentId;
  if (role == DeviceRole::Selected) {
    m_source->selectDevice(id, value.toBool());
    return true;
  }
  if (role == DeviceRole::Checked) {
    m_source->checkDevice(id, value.toBool());
    return true;
  }
  return false;
}

QHash<int, QByteArray> SelectedListModel::roleNames() const {
  return m_source ? m_source->roleNames() : QHash<int, QByteArray>();
}

int SelectedListModel::rowOfId(qint32 equipmentId) const {
  for (int row = 0; row < m_rows.size(); ++row) {
    if (m_rows.at(row).equipmentId == equipmentId)
      return row;
  }
  return -1;
}

void SelectedListModel::removeRow(int row) {
  beginRemoveRows({}, row, row);
  m_rows.removeAt(row);
  endRemoveRows();
}

void SelectedListModel::appendRecord(const DeviceData &device) {
  const int row = int(m_rows.size());
  beginInsertRows({}, row, row);
  m_rows.append(device);
  endInsertRows();
}

void SelectedListModel::reconcile(const DeviceData &device, bool wanted) {
  const int row = rowOfId(device.equipmentId);
  if (row < 0) {
    if (wanted)
      appendRecord(device);
    return;
  }
  if (!wanted) {
    removeRow(row);
    return;
  }
  if (m_rows.at(row).padCode != device.padCode) {
    removeRow(row);
    appendRecord(device);
    return;
  }
  m_rows[row] = device;
  const QModelIndex changed = index(row, 0);
  emit dataChanged(changed, changed, {});
}

void SelectedListModel::onSourceReset() {
  if (!m_source)
    return;
  QList<DeviceData> wanted;
  QSet<qint32> wantedIds;
  for (int groupRow = 0; groupRow < m_source->rowCount(); ++groupRow) {
    const QModelIndex group = m_source->index(groupRow, 0);
    for (int row = 0; row < m_source->rowCount(group); ++row) {
      const QModelIndex device = m_source->index(row, 0, group);
      if (device.data(DeviceRole::Checked).toBool() || device.data(DeviceRole::Selected).toBool()) {
        wanted.append(device.data(DeviceRole::ItemData).value<DeviceData>());
        wantedIds.insert(wanted.constLast().equipmentId);
      }
    }
  }
  for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
    if (!wantedIds.contains(m_rows.at(row).equipmentId))
      removeRow(row);
  }
  for (const DeviceData &device : std::as_const(wanted))
    reconcile(device, true);
}

void SelectedListModel::onSourceDataChanged(const QModelIndex &topLeft,
                                            const QModelIndex &bottomRight, const QList<int> &) {
  if (!m_source || !topLeft.isValid() || !bottomRight.isValid())
    return;
  const QModelIndex parent = topLeft.parent();
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    const QModelIndex device = m_source->index(row, 0, parent);
    if (device.data(DeviceRole::ItemType).toInt() != 1)
      continue;
    const bool wanted =
        device.data(DeviceRole::Checked).toBool() || device.data(DeviceRole::Selected).toBool();
    reconcile(device.data(DeviceRole::ItemData).value<DeviceData>(), wanted);
  }
}

void SelectedListModel::onSourceRowsAboutToBeRemoved(const QModelIndex &parent, int first,
                                                     int last) {
  if (!m_source)
    return;
  QSet<qint32> ids;
  for (int row = first; row <= last; ++row) {
    const QModelIndex item = m_source->index(row, 0, parent);
    if (item.data(DeviceRole::ItemType).toInt() == 0) {
      for (int child = 0; child < m_source->rowCount(item); ++child)
        ids.insert(m_source->index(child, 0, item).data(DeviceRole::EquipmentId).toInt());
    } else {
      ids.insert(item.data(DeviceRole::EquipmentId).toInt());
    }
  }
  for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
    if (ids.contains(m_rows.at(row).equipmentId))
      removeRow(row);
  }
}
