/*
 * Keeps the flat device rows in step with incoming lists while reporting changes as small as
 * possible. fill chooses between clearing, a first bulk insertion and a row-by-row comparison, and
 * changed rows pass through applyFullUpdate to replaceRow, which stores the record and emits
 * dataChanged. The hash from device code to row serves the lookups, so it has to be refreshed
 * whenever rows are added or removed. Summary signals are emitted after the rows and the hash are
 * up to date, so their handlers can look phones up by code.
 */
#include "DeviceListModel.h"

#include <QDebug>
#include <QSet>

namespace {

const QString kStatusKey = QStringLiteral("status");
const QString kStreamTypeKey = QStringLiteral("streamType");
const QString kScreenshotLinkKey = QStringLiteral("screenshotLink");

// A value that already holds a map is taken directly, and others go through Qt's conversion. On
// false, map keeps its former content, so callers skip the element.
bool elementToMap(const QVariant& element, QVariantMap& map) {
  if (element.metaType().id() == QMetaType::QVariantMap) {
    map = element.toMap();
    return true;
  }
  if (!element.canConvert<QVariantMap>()) return false;
  map = qvariant_cast<QVariantMap>(element);
  return true;
}

// Whether a full update from `incoming` would change the row, without building
// the new row: most rows of a refresh are unchanged.
bool fullUpdateChanges(const DeviceData& current, const DeviceData& incoming, bool keepStatus, bool keepStreamType) {
  // Differences in the screenshot address and the three local flags do not count, because a list
  // update keeps the row's own values for them. Status and stream type are ignored only when the
  // caller keeps the old ones.
  for (int role : diffDeviceData(current, incoming)) {
    switch (role) {
      case DeviceRole::ScreenshotLink:
      case DeviceRole::Checked:
      case DeviceRole::Selected:
      case DeviceRole::Refresh:
        break;
      case DeviceRole::Status:
        if (!keepStatus) return true;
        break;
      case DeviceRole::StreamType:
        if (!keepStreamType) return true;
        break;
      default:
        return true;
    }
  }
  // Same fields; only the running state can still flip the refresh flag.
  const int status = keepStatus ? current.status : incoming.status;
  // Pairs the status the row would end up with and the incoming cvmStatus; isDeviceRunning cannot
  // be asked, since the combined record has not been built.
  const bool running = status == 1 && (incoming.cvmStatus == 100 || incoming.cvmStatus == 101);
  return !current.refresh && running != isDeviceRunning(current);
}

void warnNotAMap() { qWarning() << "DeviceListModel: element cannot be converted to a variant map"; }

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent) {
  const auto& names = deviceRoleNames();
  // Inverts the role table so that get and set can find a role by its name.
  for (auto it = names.constBegin(); it != names.constEnd(); ++it) roleLookup_.insert(it.value(), it.key());
}

// A flat list has no children, so a valid parent has zero rows.
int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(devices_.size()); }

int DeviceListModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= devices_.size()) return {};
  return deviceDataValue(devices_.at(index.row()), role);
}

// Writes just the three local flags and leaves the revision alone, since they are not part of the
// list data.
bool DeviceListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() < 0 || index.row() >= devices_.size()) return false;
  DeviceData& device = devices_[index.row()];
  bool* flag = nullptr;
  switch (role) {
    case DeviceRole::Checked:
      flag = &device.checked;
      break;
    case DeviceRole::Selected:
      flag = &device.selected;
      break;
    case DeviceRole::Refresh:
      flag = &device.refresh;
      break;
    default:
      return false;
  }
  const bool next = value.toBool();
  // An unchanged flag returns false and emits nothing, so set also returns false when the value
  // was already there.
  if (*flag == next) return false;
  *flag = next;
  emit dataChanged(index, index, {role});
  return true;
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return QAbstractListModel::flags(index);
  return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> DeviceListModel::roleNames() const { return deviceRoleNames(); }

// Gives -1 for an unknown code, which callers must check before using the row.
int DeviceListModel::rowOf(const QString& padCode) const { return padCodeIndex_.value(padCode, -1); }

QVariant DeviceListModel::get(const QString& padCode, const QString& role) {
  const int row = rowOf(padCode);
  if (row < 0) {
    qDebug() << "not found" << padCode;
    return {};
  }
  const auto found = roleLookup_.constFind(role.toUtf8());
  if (found == roleLookup_.constEnd()) {
    qWarning() << "Role not found:" << role;
    return {};
  }
  return data(index(row, 0), *found);
}

bool DeviceListModel::set(const QString& padCode, const QString& roleName, const QVariant& value) {
  const int row = rowOf(padCode);
  if (row < 0) {
    qDebug() << "not found" << padCode;
    return false;
  }
  const auto found = roleLookup_.constFind(roleName.toUtf8());
  if (found == roleLookup_.constEnd()) {
    qWarning() << "Role not found:" << roleName;
    return false;
  }
  return setData(index(row, 0), value, *found);
}

QVariantMap DeviceListModel::getDeviceMap(const QString& padCode) const {
  const int row = rowOf(padCode);
  if (row < 0) return {};
  QVariantMap map;
  const DeviceData& device = devices_.at(row);
  const auto& names = deviceRoleNames();
  for (auto it = names.constBegin(); it != names.constEnd(); ++it)
    map.insert(QString::fromUtf8(it.value()), deviceDataValue(device, it.key()));
  return map;
}

int DeviceListModel::size() const { return int(devices_.size()); }

// Looks at status alone, the same condition by which updateRow decides that a phone enters or
// leaves the scope; cvmStatus plays no part.
bool DeviceListModel::hasSessionTokenScopedDevices() const {
  for (const DeviceData& device : devices_) {
    if (device.status == 1) return true;
  }
  return false;
}

void DeviceListModel::populateData(const QVariantList& dataList) { fill(dataList, nullptr); }

void DeviceListModel::populatePreparedData(const QVariantList& dataList, const QList<DeviceData>& records) {
  fill(dataList, &records);
}

// Empties the model without devicesRemoved, unlike filling it with an empty list, which does
// announce the lost codes.
void DeviceListModel::clearAllData() {
  ++revision_;
  qDebug() << "DeviceListModel: clearing all data";
  if (!devices_.isEmpty()) {
    beginRemoveRows({}, 0, int(devices_.size()) - 1);
    devices_.clear();
    endRemoveRows();
  }
  padCodeIndex_.clear();
}

// The revision moves on even if the list turns out to change nothing. An empty list clears the
// rows, the first non-empty one is inserted as a block, and later ones are compared with the rows
// present.
void DeviceListModel::fill(const QVariantList& dataList, const QList<DeviceData>* records) {
  ++revision_;
  qDebug() << "DeviceListModel: received" << dataList.size() << "devices";
  if (dataList.isEmpty()) {
    if (!devices_.isEmpty()) {
      qDebug() << "DeviceListModel: device list is empty, clearing existing data";
      removeAllRows();
    }
    return;
  }
  if (devices_.isEmpty())
    firstFill(dataList, records);
  else
    updateListModel(dataList, records);
}

void DeviceListModel::removeAllRows() {
  QStringList codes;
  codes.reserve(devices_.size());
  // The codes are collected before the rows go, because the signal at the end still needs them.
  for (const DeviceData& device : devices_) codes.append(device.padCode);
  const int count = int(devices_.size());
  beginRemoveRows({}, 0, count - 1);
  devices_.clear();
  endRemoveRows();
  rebuildIndex();
  emit devicesRemoved(count, codes);
}

void DeviceListModel::firstFill(const QVariantList& dataList, const QList<DeviceData>* records) {
  QList<DeviceData> built;
  QStringList codes;
  built.reserve(dataList.size());
  codes.reserve(dataList.size());
  QVariantMap map;
  for (int i = 0; i < dataList.size(); ++i) {
    if (!elementToMap(dataList.at(i), map)) {
      warnNotAMap();
      continue;
    }
    // The index counts source elements, including skipped ones, so records stay paired with their
    // elements. Where no prepared record exists, the map is converted here.
    built.append(records && i < records->size() ? records->at(i) : deviceDataFromMap(map));
    codes.append(built.constLast().padCode);
  }
  // Nothing usable: stay empty rather than announce an empty insertion.
  if (built.isEmpty()) return;
  beginInsertRows({}, 0, int(built.size()) - 1);
  devices_ = std::move(built);
  endInsertRows();
  qDebug() << "DeviceListModel: rows" << devices_.size();
  // The hash must be ready before devicesPopulated, whose handlers may look up the new codes.
  rebuildIndex();
  qDebug() << "生成索引";
  emit devicesPopulated(int(codes.size()), codes);
}

void DeviceListModel::appendPreparedRows(const QList<DeviceData>& records, qsizetype from, qsizetype count) {
  // Cuts the last step to what is left: with 250 records, from 200 and count 100, 50 rows are
  // appended. A start at or past the end gives zero or less and is refused below, as is a negative
  // start.
  count = qMin(count, records.size() - from);
  if (from < 0 || count <= 0) return;
  ++revision_;
  const int first = int(devices_.size());
  beginInsertRows({}, first, first + int(count) - 1);
  devices_.append(records.constBegin() + from, records.constBegin() + from + count);
  endInsertRows();
  QStringList codes;
  codes.reserve(count);
  for (int row = first; row < devices_.size(); ++row) {
    // Appending moves no existing row, so the hash is extended instead of rebuilt.
    padCodeIndex_.insert(devices_.at(row).padCode, row);
    codes.append(devices_.at(row).padCode);
  }
  emit devicesPopulated(int(codes.size()), codes);
}

// Works in a fixed order: update known rows in place, remove the missing ones, append the new
// ones, then send the summary signals. Updating first means the row numbers in the hash are still
// valid during the comparison.
void DeviceListModel::updateListModel(const QVariantList& dataList, const QList<DeviceData>* records) {
  QSet<QString> incoming;
  incoming.reserve(dataList.size());
  QStringList addedCodes;
  ScopeChanges scope;
  QList<DeviceData> additions;
  QVariantMap map;

  // Declared outside the loop because record may point to it; each conversion overwrites the one
  // before.
  DeviceData converted;
  for (int i = 0; i < dataList.size(); ++i) {
    if (!elementToMap(dataList.at(i), map)) {
      warnNotAMap();
      continue;
    }
    // The record's conversions equal the map's: its padCode is the code as
    // text, status the int, streamType the int with 0 counted as 3.
    const DeviceData* record = records && i < records->size() ? &records->at(i) : nullptr;
    if (!record) {
      converted = deviceDataFromMap(map);
      record = &converted;
    }
    const QString& code = record->padCode;
    incoming.insert(code);
    const int row = rowOf(code);
    if (row < 0) {
      // Stores a copy, since the record behind the pointer may be overwritten by the next element.
      additions.append(*record);
      addedCodes.append(code);
      continue;
    }
    updateRow(row, map, *record, scope);
  }

  QList<QPair<int, QString>> removed;
  // Collects from the bottom up so that a removal does not shift the rows still to be removed:
  // with rows 5 and 2 to go, taking out 5 first leaves 2 where it was.
  for (int row = int(devices_.size()) - 1; row >= 0; --row) {
    if (!incoming.contains(devices_.at(row).padCode)) removed.append({row, devices_.at(row).padCode});
  }
  QStringList removedCodes;
  removedCodes.reserve(removed.size());
  for (const auto& [row, code] : removed) {
    qDebug() << "DeviceListModel: removing row" << row << code;
    beginRemoveRows({}, row, row);
    devices_.removeAt(row);
    endRemoveRows();
    removedCodes.append(code);
  }
  // Rows below a removed one have moved up, so their stored positions are renewed once, after the
  // last removal.
  if (!removed.isEmpty()) rebuildIndex();

  if (!additions.isEmpty()) {
    const int first = int(devices_.size());
    beginInsertRows({}, first, first + int(additions.size()) - 1);
    devices_.append(additions);
    endInsertRows();
    rebuildIndex();
  }

  const int addedCount = int(additions.size());
  const int removedCount = int(removed.size());
  if (addedCount > 0) emit devicesAdded(addedCount, addedCodes);
  // Reports net growth: three added and one removed give a count of 2, yet the signal carries all
  // three new codes. An equal exchange of phones sends no purchase signal.
  if (addedCount > removedCount) {
    qDebug() << "DeviceListModel: new devices purchased" << addedCount - removedCount << addedCodes;
    emit newDevicesPurchased(addedCount - removedCount, addedCodes);
  }
  if (removedCount > 0) {
    qDebug() << "DeviceListModel: devices removed" << removedCodes;
    emit devicesRemoved(removedCount, removedCodes);
  }
  emitScopeChanges(scope);
}

// Adds and removes no rows. Indexes outside either list, elements that are not maps and codes
// without a row are passed over.
void DeviceListModel::applyChangedRows(const QVariantList& dataList, const QList<DeviceData>& records,
                                       const QList<int>& changed) {
  ++revision_;
  ScopeChanges scope;
  QVariantMap map;
  for (int i : changed) {
    if (i < 0 || i >= dataList.size() || i >= records.size() || !elementToMap(dataList.at(i), map)) continue;
    const int row = rowOf(records.at(i).padCode);
    if (row >= 0) updateRow(row, map, records.at(i), scope);
  }
  emitScopeChanges(scope);
}

// Notes what the new record means for the token scope and the routes, then applies it. The old
// values have to be read first, because current refers to the row that is about to be replaced.
void DeviceListModel::updateRow(int row, const QVariantMap& map, const DeviceData& record, ScopeChanges& changes) {
  const DeviceData& current = devices_.at(row);
  const QString& code = record.padCode;
  // The map is asked for the keys because the record alone cannot show whether the reply contained
  // them.
  const bool hasStatus = map.contains(kStatusKey);
  const bool hasStreamType = map.contains(kStreamTypeKey);
  const int oldStatus = current.status;
  const int newStatus = hasStatus ? record.status : oldStatus;
  // Only crossings of status 1 count: from 2 to 1 enters, from 1 to 2 leaves, and from 2 to 3 does
  // neither.
  if (oldStatus != 1 && newStatus == 1)
    changes.entered.append(code);
  else if (oldStatus == 1 && newStatus != 1)
    changes.left.append(code);
  const int newType = hasStreamType ? record.streamType : current.streamType;
  if (newType > 0 && newType != current.streamType) changes.routes.append(code);
  applyFullUpdate(row, record, !hasStatus, !hasStreamType);
}

// Sends one signal for the whole batch instead of one per phone, and none when nothing of that
// kind changed.
void DeviceListModel::emitScopeChanges(const ScopeChanges& changes) {
  if (!changes.entered.isEmpty() || !changes.left.isEmpty()) {
    qDebug() << "DeviceListModel: session token scope entered" << changes.entered << "left" << changes.left;
    emit sessionTokenScopeChanged(changes.entered, changes.left);
  }
  if (!changes.routes.isEmpty()) emit rtcRoutesChanged(changes.routes);
}

// A list reply replaces the row's record, except the screenshot address (only
// the user interface sets it) and, for a reply element without them, status
// and stream type: a missing key must not move the phone out of the token
// scope or onto another route behind the summary signals' back.
bool DeviceListModel::applyFullUpdate(int row, const DeviceData& incoming, bool keepStatus, bool keepStreamType) {
  const DeviceData& current = devices_.at(row);
  // Comparing first avoids copying the record for unchanged rows.
  if (!fullUpdateChanges(current, incoming, keepStatus, keepStreamType)) return false;
  DeviceData next = incoming;
  next.screenshotLink = current.screenshotLink;
  if (keepStatus) next.status = current.status;
  if (keepStreamType) next.streamType = current.streamType;
  return replaceRow(row, std::move(next));
}

// Merges a partial map over the row's current fields and converts the result back to a record. The
// revision moves on even for an unknown code or an update without effect.
bool DeviceListModel::updateDeviceData(const QString& padCode, const QVariantMap& dataMap) {
  ++revision_;
  const int row = rowOf(padCode);
  if (row < 0) return false;
  QVariantMap merged = deviceDataToMap(devices_.at(row));
  for (auto it = dataMap.constBegin(); it != dataMap.constEnd(); ++it) {
    // Keys that the record's map does not have are ignored.
    if (!merged.contains(it.key())) continue;
    // An empty address does not erase the screenshot already shown.
    if (it.key() == kScreenshotLinkKey && it.value().toString().isEmpty()) continue;
    merged.insert(it.key(), it.value());
  }
  return replaceRow(row, deviceDataFromMap(merged));
}

// Last step for both full and partial updates. The flags are taken from the present row, so
// incoming values for them have no effect.
bool DeviceListModel::replaceRow(int row, DeviceData next) {
  const DeviceData& current = devices_.at(row);
  next.checked = current.checked;
  next.selected = current.selected;
  next.refresh = current.refresh;
  // Going from cvmStatus 100 to 102 with status 1 ends the running state and raises refresh. It is
  // never lowered here; that is left to setData.
  if (isDeviceRunning(current) != isDeviceRunning(next)) next.refresh = true;

  // The comparison must come after the flags are settled, so that a raised refresh is among the
  // roles, and before the assignment, which overwrites the record current refers to.
  const QList<int> roles = diffDeviceData(current, next);
  if (roles.isEmpty()) return false;
  devices_[row] = std::move(next);
  qDebug() << "DeviceListModel::updateDeviceData" << roles;
  const QModelIndex changed = index(row, 0);
  emit dataChanged(changed, changed, roles);
  return true;
}

// Rebuilds from scratch in row order; if a code occurs twice, the later row is the one found.
void DeviceListModel::rebuildIndex() {
  padCodeIndex_.clear();
  padCodeIndex_.reserve(devices_.size());
  for (int row = 0; row < devices_.size(); ++row) padCodeIndex_.insert(devices_.at(row).padCode, row);
  qDebug() << "重建索引完成";
}
