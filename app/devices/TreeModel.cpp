/*
 * Turns lists of groups and devices into a two-level item tree and serves it through the Qt model
 * interface. A list comes in as JSON text or already parsed; if its ids and order match the rows,
 * records change in place, otherwise the tree is rebuilt under a reset. A rebuild can also be
 * spread out: beginStepRebuild, appendGroups, appendGroupDevices, then endStepRebuild. Ticks and
 * highlights sit in two id sets outside the records, so they can outlive the items. Methods that
 * change rows also keep firstDeviceById_ and revision_ current.
 */
#include "TreeModel.h"

#include "DeviceItem.h"
#include "GroupItem.h"
#include "RootItem.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

void setMember(QSet<qint32>& set, qint32 id, bool on) {
  if (on)
    set.insert(id);
  else
    set.remove(id);
}

}  // namespace

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent), root_(new RootItem) {}

// Defined here because the unique_ptr needs the full RootItem type, which the header only
// declares; deleting the root deletes the whole tree.
TreeModel::~TreeModel() = default;

// The invalid index stands for the hidden root, so rowCount({}) counts the groups. Any valid index
// must come from this model, since its pointer is read as a TreeItem.
TreeItem* TreeModel::itemFrom(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TreeItem*>(index.internalPointer()) : root_.get();
}

// Null for a row out of range as well as for a node that is not a group, so callers need only one
// check.
GroupItem* TreeModel::groupAt(int row) const {
  TreeItem* item = root_->child(row);
  return item && item->type() == TypeGroup ? static_cast<GroupItem*>(item) : nullptr;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Rejects negative rows and rows or columns past the counts before the child is looked up.
  if (!hasIndex(row, column, parent)) return {};
  TreeItem* child = itemFrom(parent)->child(row);
  return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  TreeItem* parentItem = itemFrom(index)->parentItem();
  // Groups hang from the root, which views never see, so their parent is the invalid index.
  if (!parentItem || parentItem == root_.get()) return {};
  return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt convention only column 0 has children.
  if (parent.column() > 0) return 0;
  return itemFrom(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  TreeItem* item = itemFrom(index);
  if (item->type() == TypeGroup) return groupValue(*static_cast<GroupItem*>(item), role);
  if (item->type() == TypeDevice) return deviceValue(*static_cast<DeviceItem*>(item), role);
  return {};
}

// Ticks and highlights of a group are worked out from its devices on each call, never stored. With
// three devices of which two are ticked and one is highlighted, Checked is false and Selected is
// true.
QVariant TreeModel::groupValue(const GroupItem& group, int role) const {
  switch (role) {
    case DeviceRole::ItemType:
      return int(TypeGroup);
    case DeviceRole::GroupName:
      return group.groupData().groupName;
    case DeviceRole::GroupId:
      return QVariant::fromValue(group.groupData().groupId);
    case DeviceRole::GroupPadCount:
      return group.groupData().groupPadCount;
    case DeviceRole::Checked: {
      // Without this the loop would find no unticked device and an empty group would show as
      // ticked.
      if (group.childCount() == 0) return false;
      for (int i = 0; i < group.childCount(); ++i) {
        const auto* device = static_cast<const DeviceItem*>(group.child(i));
        if (!checked_.contains(device->deviceData().equipmentId)) return false;
      }
      return true;
    }
    case DeviceRole::Selected:
      for (int i = 0; i < group.childCount(); ++i) {
        const auto* device = static_cast<const DeviceItem*>(group.child(i));
        if (selected_.contains(device->deviceData().equipmentId)) return true;
      }
      return false;
    default:
      return {};
  }
}

// Checked and Selected come from the id sets, not from the record; roles not handled here go to
// the shared record lookup.
QVariant TreeModel::deviceValue(const DeviceItem& device, int role) const {
  const DeviceData& record = device.deviceData();
  switch (role) {
    case DeviceRole::ItemType:
      return int(TypeDevice);
    case DeviceRole::ItemData:
      return QVariant::fromValue(record);
    case DeviceRole::Checked:
      return checked_.contains(record.equipmentId);
    case DeviceRole::Selected:
      return selected_.contains(record.equipmentId);
    default:
      return deviceDataValue(record, role);
  }
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  qDebug() << "setData" << index << value << role;
  if (!index.isValid()) return false;
  TreeItem* item = itemFrom(index);
  const bool isGroup = item->type() == TypeGroup;
  if (isGroup && role == DeviceRole::GroupPadCount) {
    // Moves on before the comparison, so even an equal value counts as a touch; a reader may rely
    // only on an unchanged revision.
    ++revision_;
    GroupData& group = static_cast<GroupItem*>(item)->groupData();
    if (group.groupPadCount != value.toInt()) {
      group.groupPadCount = value.toInt();
      emit dataChanged(index, index, {role});
    }
    return true;
  }
  // State changes go through the same methods as the invokable calls, so the sets and the signals
  // for the device and its group stay together. They return true even when the state was already
  // so.
  if (role == DeviceRole::Selected || role == DeviceRole::Checked) {
    const bool on = value.toBool();
    if (isGroup) {
      const qint64 id = static_cast<GroupItem*>(item)->groupData().groupId;
      role == DeviceRole::Selected ? selectGroup(id, on) : checkGroup(id, on);
    } else if (item->type() == TypeDevice) {
      const qint32 id = static_cast<DeviceItem*>(item)->deviceData().equipmentId;
      role == DeviceRole::Selected ? selectDevice(id, on) : checkDevice(id, on);
    }
    return true;
  }
  if (item->type() != TypeDevice) return false;
  return setDeviceValue(index, *static_cast<DeviceItem*>(item), value, role);
}

// The switch picks the one field the role stands for, as either a text or a number pointer, so
// comparing, writing and signalling are written once. Returns false for a role that cannot be
// written and for a value equal to the present one, with no signal in either case.
bool TreeModel::setDeviceValue(const QModelIndex& index, DeviceItem& device, const QVariant& value, int role) {
  ++revision_;
  DeviceData& record = device.deviceData();
  QString* text = nullptr;
  qint32* number = nullptr;
  switch (role) {
    case DeviceRole::PadCode:
      text = &record.padCode;
      break;
    case DeviceRole::PadName:
      text = &record.padName;
      break;
    case DeviceRole::MarkColor:
      text = &record.markColor;
      break;
    case DeviceRole::MarkRemark:
      text = &record.markRemark;
      break;
    case DeviceRole::CvmStatus:
      number = &record.cvmStatus;
      break;
    case DeviceRole::Status:
      number = &record.status;
      break;
    default:
      return false;
  }
  if (text) {
    if (*text == value.toString()) return false;
    *text = value.toString();
  } else {
    if (*number == value.toInt()) return false;
    *number = value.toInt();
  }
  emit dataChanged(index, index, {role});
  return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Views with editors ask for the editable flag before they write through setData.
  return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> TreeModel::roleNames() const {
  QHash<int, QByteArray> names = deviceRoleNames();
  names.insert(DeviceRole::ItemType, "itemType");
  names.insert(DeviceRole::ItemData, "itemData");
  names.insert(DeviceRole::GroupName, "groupName");
  names.insert(DeviceRole::GroupId, "groupId");
  names.insert(DeviceRole::GroupPadCount, "groupPadCount");
  return names;
}

// Text that is not an array leaves both lists empty, and applying those empties a tree that held
// groups.
void TreeModel::applyChanges(const QByteArray& text) {
  QList<GroupData> groups;
  DevicesByGroup devicesByGroup;
  parseData(text, groups, devicesByGroup);
  applyParsedChanges(groups, devicesByGroup);
}

void TreeModel::clearAllData() {
  ++revision_;
  // The sets are checked too, because ids can stay in them while the tree has no rows, as between
  // the steps of a rebuild.
  if (root_->childCount() == 0 && selected_.isEmpty() && checked_.isEmpty()) return;
  beginResetModel();
  deleteGroups();
  selected_.clear();
  checked_.clear();
  endResetModel();
}

// Sends no model signals, so callers wrap it in a reset.
void TreeModel::deleteGroups() {
  // Goes first, since its pointers dangle once the items are deleted.
  firstDeviceById_.clear();
  while (root_->childCount() > 0) root_->removeChild(root_->childCount() - 1);
}

// Changes each device of the first group with this id, then signals its device rows as one range
// and the group itself; three devices give rows 0 to 2. An unknown id changes nothing.
void TreeModel::setGroupState(QSet<qint32>& set, qint64 groupId, bool on) {
  for (int row = 0; row < root_->childCount(); ++row) {
    GroupItem* group = groupAt(row);
    if (!group || group->groupData().groupId != groupId) continue;
    for (int i = 0; i < group->childCount(); ++i) {
      setMember(set, static_cast<DeviceItem*>(group->child(i))->deviceData().equipmentId, on);
    }
    const QModelIndex groupIndex = createIndex(row, 0, group);
    if (group->childCount() > 0) {
      // An empty role list tells views that any role may have changed.
      emit dataChanged(createIndex(0, 0, group->child(0)),
                       createIndex(group->childCount() - 1, 0, group->child(group->childCount() - 1)), {});
    }
    emit dataChanged(groupIndex, groupIndex, {});
    return;
  }
}

// The set changes even when the id has no row yet, so a device that a stepwise rebuild puts in
// later shows the state at once.
void TreeModel::setDeviceState(QSet<qint32>& set, qint32 equipmentId, bool on) {
  setMember(set, equipmentId, on);
  DeviceItem* device = firstDeviceById_.value(equipmentId);
  if (!device) return;
  TreeItem* group = device->parentItem();
  const QModelIndex deviceIndex = createIndex(device->row(), 0, device);
  const QModelIndex groupIndex = createIndex(group->row(), 0, group);
  emit dataChanged(deviceIndex, deviceIndex, {});
  // The group's own tick and highlight depend on this device, so its row has to be redrawn as
  // well.
  emit dataChanged(groupIndex, groupIndex, {});
}

void TreeModel::selectGroup(qint64 groupId, bool selected) { setGroupState(selected_, groupId, selected); }

void TreeModel::selectDevice(qint32 equipmentId, bool selected) { setDeviceState(selected_, equipmentId, selected); }

void TreeModel::checkGroup(qint64 groupId, bool checked) {
  qDebug() << "checkGroup" << groupId << boolText(checked);
  setGroupState(checked_, groupId, checked);
}

void TreeModel::checkDevice(qint32 equipmentId, bool checked) {
  qDebug() << "checkDevice" << equipmentId << boolText(checked);
  setDeviceState(checked_, equipmentId, checked);
}

bool TreeModel::isDeviceSelected(qint32 equipmentId) const { return selected_.contains(equipmentId); }

bool TreeModel::isDeviceChecked(qint32 equipmentId) const { return checked_.contains(equipmentId); }

void TreeModel::applyParsedChanges(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup) {
  ++revision_;
  if (structureMatches(groups, devicesByGroup))
    updateTreeInPlace(groups, devicesByGroup);
  else
    rebuildTree(groups, devicesByGroup);
}

// Compares only what fixes the rows: group ids, device ids and pad codes, in order. Devices 7, 9
// against 9, 7 do not match and lead to a rebuild, while a changed name or status still allows the
// update in place.
bool TreeModel::structureMatches(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup) const {
  if (root_->childCount() != groups.size()) return false;
  for (int i = 0; i < groups.size(); ++i) {
    const GroupItem* group = groupAt(i);
    if (!group || group->groupData().groupId != groups.at(i).groupId) return false;
    // A group missing from the map gives an empty list, which matches only a group without rows.
    const QList<DeviceData> devices = devicesByGroup.value(groups.at(i).groupId);
    if (devices.size() != group->childCount()) return false;
    for (int j = 0; j < devices.size(); ++j) {
      const TreeItem* child = group->child(j);
      if (child->type() != TypeDevice) return false;
      const DeviceData& current = static_cast<const DeviceItem*>(child)->deviceData();
      if (current.equipmentId != devices.at(j).equipmentId || current.padCode != devices.at(j).padCode) return false;
    }
  }
  return true;
}

// Expects lists that passed structureMatches, since rows are paired by position. The size checks
// keep the loops within both sides but do not add or remove rows.
void TreeModel::updateTreeInPlace(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup) {
  ++revision_;
  for (int i = 0; i < groups.size() && i < root_->childCount(); ++i) {
    GroupItem* group = groupAt(i);
    if (!group) continue;
    GroupData& current = group->groupData();
    const GroupData& next = groups.at(i);
    if (current.groupName != next.groupName || current.groupPadCount != next.groupPadCount) {
      current.groupName = next.groupName;
      current.groupPadCount = next.groupPadCount;
      const QModelIndex groupIndex = createIndex(i, 0, group);
      emit dataChanged(groupIndex, groupIndex, {DeviceRole::GroupName, DeviceRole::GroupPadCount});
    }
    const auto found = devicesByGroup.constFind(current.groupId);
    // No entry for the group leaves its device rows as they are.
    if (found == devicesByGroup.constEnd()) continue;
    for (int j = 0; j < found->size() && j < group->childCount(); ++j) updateDeviceRow(group, j, found->at(j));
  }
}

void TreeModel::updateDevicesAt(const QList<QPair<int, int>>& places, const QList<DeviceData>& devices) {
  ++revision_;
  for (int i = 0; i < places.size() && i < devices.size(); ++i) {
    // A place of (2, 5) means the sixth device of the third group. A phone in no group has (-1,
    // -1), for which groupAt gives null, so it is skipped.
    GroupItem* group = groupAt(places.at(i).first);
    const int row = places.at(i).second;
    if (group && row >= 0 && row < group->childCount() && group->child(row)->type() == TypeDevice)
      updateDeviceRow(group, row, devices.at(i));
  }
}

// Writes the record and signals only when some role differs, so views redraw no unchanged rows.
// The row must exist and hold a device; callers check this.
void TreeModel::updateDeviceRow(GroupItem* group, int row, const DeviceData& next) {
  auto* device = static_cast<DeviceItem*>(group->child(row));
  // A refresh never changes the screenshot address or the refresh flag.
  QList<int> roles = diffDeviceData(device->deviceData(), next);
  roles.removeIf([](int role) { return role == DeviceRole::ScreenshotLink || role == DeviceRole::Refresh; });
  if (roles.isEmpty()) return;
  DeviceData copy = next;
  // The new record is assigned as a whole, so the two kept fields are carried over first or the
  // assignment would overwrite them.
  copy.screenshotLink = device->deviceData().screenshotLink;
  copy.refresh = device->deviceData().refresh;
  // ItemData hands out the whole record, so it changes with any field.
  roles.append(DeviceRole::ItemData);
  device->deviceData() = std::move(copy);
  const QModelIndex deviceIndex = createIndex(row, 0, device);
  emit dataChanged(deviceIndex, deviceIndex, roles);
}

void TreeModel::rebuildTree(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup) {
  ++revision_;
  const QSet<qint32> oldSelected = selected_;
  const QSet<qint32> oldChecked = checked_;
  // The reset has to open before the first item is deleted, because views hold indexes that point
  // at the items.
  beginResetModel();
  deleteGroups();
  QSet<qint32> present;
  for (const GroupData& groupData : groups) {
    auto* group = new GroupItem(groupData);
    const auto found = devicesByGroup.constFind(groupData.groupId);
    if (found != devicesByGroup.constEnd()) {
      for (const DeviceData& device : *found) {
        auto* item = new DeviceItem(device);
        group->appendChild(item);
        present.insert(device.equipmentId);
        // Keeps the first item when an id occurs in several groups, which is the row
        // setDeviceState signals.
        if (!firstDeviceById_.contains(device.equipmentId)) firstDeviceById_.insert(device.equipmentId, item);
      }
    }
    root_->appendChild(group);
  }
  // States of devices that are still there survive the rebuild.
  selected_ = oldSelected & present;
  // With 3 and 8 ticked and only 8 and 9 in the new list, 8 stays ticked.
  checked_ = oldChecked & present;
  endResetModel();
}

// Leaves the ticks and highlights alone, so devices put in later find their state; endStepRebuild
// sorts out the rest. An empty tree needs no reset.
void TreeModel::beginStepRebuild() {
  ++revision_;
  if (root_->childCount() == 0) return;
  beginResetModel();
  deleteGroups();
  endResetModel();
}

void TreeModel::appendGroups(const QList<GroupData>& groups, qsizetype from, qsizetype count) {
  // Cuts the slice at the end of the list: of 5 groups, from 4 with count 3 leaves 1. A start at
  // or past the end gives zero or less and returns below.
  count = qMin(count, groups.size() - from);
  if (from < 0 || count <= 0) return;
  ++revision_;
  const int first = root_->childCount();
  // The last row is inclusive, and the call must come before the items are added.
  beginInsertRows({}, first, first + int(count) - 1);
  for (qsizetype i = from; i < from + count; ++i) root_->appendChild(new GroupItem(groups.at(i)));
  endInsertRows();
}

void TreeModel::appendGroupDevices(int groupRow, const QList<DeviceData>& devices, qsizetype from, qsizetype count) {
  GroupItem* group = groupAt(groupRow);
  // The same cut as in appendGroups: of 10 devices, from 8 with count 5 leaves 2, which become
  // rows 8 and 9 of a group that already holds 8.
  count = qMin(count, devices.size() - from);
  if (!group || from < 0 || count <= 0) return;
  ++revision_;
  const QModelIndex groupIndex = createIndex(groupRow, 0, group);
  const int first = group->childCount();
  beginInsertRows(groupIndex, first, first + int(count) - 1);
  for (qsizetype i = from; i < from + count; ++i) {
    auto* item = new DeviceItem(devices.at(i));
    group->appendChild(item);
    if (!firstDeviceById_.contains(item->deviceData().equipmentId))
      firstDeviceById_.insert(item->deviceData().equipmentId, item);
  }
  endInsertRows();
  // The group's tick and highlight follow its devices.
  emit dataChanged(groupIndex, groupIndex, {DeviceRole::Checked, DeviceRole::Selected});
}

// Call it after the last devices are in; earlier, devices still to come would lose their ticks and
// highlights.
void TreeModel::endStepRebuild() {
  ++revision_;
  QSet<qint32> present;
  present.reserve(firstDeviceById_.size());
  // The map has one key for each id in the tree, so its keys are the ids to keep.
  for (auto it = firstDeviceById_.constBegin(); it != firstDeviceById_.constEnd(); ++it) present.insert(it.key());
  selected_ &= present;
  checked_ &= present;
}

// A missing or mistyped field falls back to 0 or an empty text.
void TreeModel::parseGroup(const QJsonObject& object, GroupData& group) {
  group.groupId = object.value(QLatin1String("groupId")).toInteger(0);
  group.groupName = object.value(QLatin1String("groupName")).toString();
  group.groupPadCount = object.value(QLatin1String("groupPadCount")).toInt(0);
}

void TreeModel::parseDevice(const QJsonObject& object, DeviceData& device) {
  device = deviceDataFromMap(object.toVariantMap());
  // Set after the conversion, so a record from a reply starts with the flag off whatever the reply
  // holds.
  device.refresh = false;
}

// Gives nullopt rather than an empty array, so a caller can tell an unusable reply from an empty
// list.
std::optional<QJsonArray> TreeModel::replyArray(const QByteArray& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  if (!document.isArray()) {
    qWarning() << "JSON is not an array.";
    return std::nullopt;
  }
  return document.array();
}

void TreeModel::parseData(const QByteArray& text, QList<GroupData>& groups, DevicesByGroup& devicesByGroup) {
  const std::optional<QJsonArray> array = replyArray(text);
  if (!array) return;
  for (const QJsonValue& element : *array) {
    const QJsonObject object = element.toObject();
    GroupData group;
    parseGroup(object, group);
    groups.append(group);
    QList<DeviceData> devices;
    const QJsonArray pads = object.value(QLatin1String("userPads")).toArray();
    for (const QJsonValue& pad : pads) {
      DeviceData device;
      parseDevice(pad.toObject(), device);
      // The enclosing group decides the id, replacing whatever the device object gave.
      device.groupId = group.groupId;
      devices.append(device);
    }
    // Groups without devices get an empty list too, so each parsed group has an entry.
    devicesByGroup.insert(group.groupId, devices);
  }
}
