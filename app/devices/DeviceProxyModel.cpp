/*
 * Presents a device model filtered and sorted for display, and reads and writes tick marks through
 * that view. The filter setters store a value, announce it and refilter through filterChanged,
 * after which filterAcceptsRow judges each source row; lessThan orders the accepted rows by
 * sortType_. Ticking several rows goes through writeChecked, which holds the count signals back
 * until its last write. Counts, selection and the pad lists cover shown rows only, while get, set
 * and the expired list walk the source model, so they also reach devices the filters hide.
 */
#include "DeviceProxyModel.h"

#include "DeviceAdvancedFilter.h"
#include "DeviceData.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

// Supplier type that getExpiredEquipmentIdList leaves out; compared as text, like the supplier
// filter.
const QString kTimed = QStringLiteral("6");

// Returns true only when the value really changed, which lets a setter stop before it emits
// signals or refilters for nothing.
template <typename T>
bool assign(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

// Reads by role only, so it takes a proxy index or a source index alike. Both fields must agree:
// Status 1 with CvmStatus 101 is running, Status 1 with CvmStatus 119 is not.
bool isRunning(const QModelIndex& row) {
  const int cvmStatus = row.data(DeviceRole::CvmStatus).toInt();
  return row.data(DeviceRole::Status).toInt() == 1 && (cvmStatus == 100 || cvmStatus == 101);
}

bool isChecked(const QModelIndex& row) { return row.data(DeviceRole::Checked).toBool(); }

}  // namespace

DeviceProxyModel::DeviceProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
  // Rows are filtered and sorted again as the source data changes. That is why writing a tick can
  // make its own row disappear during writeChecked.
  setDynamicSortFilter(true);
  // Bindings re-read the counts, a scan of all rows, on every notification;
  // during a selection operation they are told once, at its end.
  auto countChanged = [this] {
    if (!writingChecks_) emit checkedCountChanged();
  };
  auto bothChanged = [this] {
    if (writingChecks_) return;
    emit checkedCountChanged();
    emit isSelectAllChanged();
  };
  connect(this, &QAbstractItemModel::rowsInserted, this, countChanged);
  connect(this, &QAbstractItemModel::rowsRemoved, this, countChanged);
  connect(this, &QAbstractItemModel::modelReset, this, bothChanged);
  connect(this, &QAbstractItemModel::layoutChanged, this, bothChanged);
  connect(this, &QAbstractItemModel::dataChanged, this,
          [bothChanged](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // An empty role list means that any role may have changed, so it has to count as a
            // possible tick change.
            if (roles.isEmpty() || roles.contains(DeviceRole::Checked)) bothChanged();
          });
}

// Replaces the time source from the next call of now() on; it does not refilter rows already
// judged.
void DeviceProxyModel::setClock(Clock clock) { clock_ = std::move(clock); }

// Milliseconds since the epoch, from the injected clock if there is one. The advanced filter and
// the expiry list both take their time from here.
qint64 DeviceProxyModel::now() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

void DeviceProxyModel::filterChanged() {
  invalidateFilter();
  // checkedCount sees only shown rows, so a new filter can alter it without any tick being
  // written.
  emit checkedCountChanged();
}

void DeviceProxyModel::setSupplierTypeFilter(const QString& supplierType) {
  if (!assign(supplierTypeFilter_, supplierType)) return;
  // Goes out before the refilter, here and in the other filter setters: a directly connected
  // handler sees the new value but still the old rows.
  emit supplierTypeFilterChanged();
  filterChanged();
}

void DeviceProxyModel::setFilterString(const QString& filter) {
  // The search box takes whatever is pasted into it: its length only.
  qDebug() << "DeviceProxyModel filter length" << filter.size();
  if (!assign(filterString_, filter)) return;
  emit filterStringChanged();
  filterChanged();
}

void DeviceProxyModel::setBatchFilterString(const QString& filter) {
  if (!assign(batchFilterString_, filter)) return;
  batchTerms_.clear();
  for (const QString& part : filter.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    // "a| b ||" becomes the terms "a" and "b". A part made of blanks survives SkipEmptyParts and
    // is empty only after trimming; kept as a term it would match every device, since any string
    // contains the empty one.
    const QString term = part.trimmed();
    if (!term.isEmpty()) batchTerms_.append(term);
  }
  emit batchFilterStringChanged();
  filterChanged();
}

void DeviceProxyModel::setBatchSearchEnabled(bool enabled) {
  if (!assign(batchSearchEnabled_, enabled)) return;
  emit batchSearchEnabledChanged();
  filterChanged();
}

// True shows the rows whose Status is 2, false hides them; it never narrows the list to those
// rows.
void DeviceProxyModel::setShutdownFilter(bool isShow) {
  if (!assign(shutdownFilter_, isShow)) return;
  emit shutdownFilterChanged();
  filterChanged();
}

// Unlike the shutdown switch, true narrows the list here: only rows with an AuthorizedUserId above
// 0 remain.
void DeviceProxyModel::setAuthorizeFilter(bool isShow) {
  if (!assign(authorizeFilter_, isShow)) return;
  emit authorizeFilterChanged();
  filterChanged();
}

void DeviceProxyModel::setCountryCode(const QString& countryCode) {
  if (!assign(countryCode_, countryCode)) return;
  emit countryCodeChanged();
  filterChanged();
}

void DeviceProxyModel::setAdvancedFilter(const QVariantMap& filter) {
  // Not compared with the old map, so every call emits and refilters, even with equal content.
  advancedFilter_ = filter;
  emit advancedFilterChanged();
  filterChanged();
}

void DeviceProxyModel::setSortType(int sortType) {
  if (!assign(sortType_, sortType)) return;
  if (sortType == 1 || sortType == 2)
    setSortRole(DeviceRole::CreateTime);
  else if (sortType == 3 || sortType == 4)
    setSortRole(DeviceRole::SignExpirationTimeTamp);
  else
    setSortRole(DeviceRole::PadName);
  emit sortTypeChanged();
  // Going from type 1 to 2 leaves the sort role as it was, so setSortRole alone would not reorder
  // anything; this makes lessThan run again with the new direction.
  invalidate();
}

void DeviceProxyModel::setStreamTypeFilter(int streamType) {
  // A nonzero type leaves syncPadCodes_ alone, so codes given to setGroupControlFilter go on
  // deciding membership. Zero ends the sync filter altogether and drops the codes too.
  if (streamType != 0) {
    if (!assign(streamTypeFilter_, streamType)) return;
  } else {
    // Both are checked because setGroupControlFilter can store codes together with type 0.
    if (streamTypeFilter_ == 0 && syncPadCodes_.isEmpty()) return;
    streamTypeFilter_ = 0;
    syncPadCodes_.clear();
  }
  emit streamTypeFilterChanged();
  filterChanged();
}

void DeviceProxyModel::setGroupControlFilter(int streamType, const QVariantList& podIds) {
  // As a set, order and repeats do not matter: [A, B, A] after [B, A] is no change and causes no
  // refilter.
  QSet<QString> codes;
  for (const QVariant& podId : podIds) {
    const QString code = podId.toString();
    if (!code.isEmpty()) codes.insert(code);
  }
  if (streamType == streamTypeFilter_ && codes == syncPadCodes_) return;
  syncPadCodes_ = codes;
  // The type signal depends on the type alone, while new codes under the same type still need the
  // refilter below.
  if (streamType != streamTypeFilter_) {
    streamTypeFilter_ = streamType;
    emit streamTypeFilterChanged();
  }
  filterChanged();
}

// The two searches exclude each other: with batch search on, filterString_ is ignored, and with it
// off, the batch terms are.
bool DeviceProxyModel::matchesText(const QModelIndex& row) const {
  const QString padCode = row.data(DeviceRole::PadCode).toString();
  const QString padName = row.data(DeviceRole::PadName).toString();
  if (!batchSearchEnabled_) {
    return filterString_.isEmpty() || padCode.contains(filterString_, Qt::CaseInsensitive) ||
           padName.contains(filterString_, Qt::CaseInsensitive);
  }
  for (const QString& term : batchTerms_) {
    if (padCode.contains(term, Qt::CaseInsensitive) || padName.contains(term, Qt::CaseInsensitive)) return true;
  }
  // Also reached when batch search is on without a single term: no row is shown then.
  return false;
}

// A row must pass every test. The index built here belongs to the source model, so the helpers it
// is handed to must not treat it as a proxy index.
bool DeviceProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!sourceModel()) return false;
  const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
  if (!matchesText(row)) return false;
  if (!supplierTypeFilter_.isEmpty() && row.data(DeviceRole::SupplierType).toString() != supplierTypeFilter_)
    return false;
  if (!shutdownFilter_ && row.data(DeviceRole::Status).toInt() == 2) return false;
  if (authorizeFilter_ && row.data(DeviceRole::AuthorizedUserId).toInt() <= 0) return false;
  if (!countryCode_.isEmpty() && row.data(DeviceRole::CountryCode).toString() != countryCode_) return false;
  // Unticked devices take no part in an event sync and stay visible.
  if (streamTypeFilter_ != 0 && isChecked(row)) {
    // Given codes replace the type comparison: with type 2 and no codes, a ticked row of
    // StreamType 1 is hidden; with its code in the set it stays, whatever its StreamType.
    const bool member = syncPadCodes_.isEmpty() ? row.data(DeviceRole::StreamType).toInt() == streamTypeFilter_
                                                : syncPadCodes_.contains(row.data(DeviceRole::PadCode).toString());
    if (!member) return false;
  }
  return matchesAdvancedFilter(row);
}

bool DeviceProxyModel::matchesAdvancedFilter(const QModelIndex& sourceIndex) const {
  if (advancedFilter_.isEmpty() || !sourceModel()) return true;
  return DeviceAdvancedFilter::matches(advancedFilter_, sourceIndex, now());
}

// Directions are built into sortType_, so this expects an ascending sort order; a descending one
// would reverse every type.
bool DeviceProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Equal keys fall back to the equipment id, which gives rows with different ids a fixed order
  // between refreshes.
  const auto tieBreak = [&](bool ascending) {
    const qint64 l = left.data(DeviceRole::EquipmentId).toLongLong();
    const qint64 r = right.data(DeviceRole::EquipmentId).toLongLong();
    return ascending ? l < r : l > r;
  };
  const auto byNumber = [&](int role, bool greaterFirst) {
    const qint64 l = left.data(role).toLongLong();
    const qint64 r = right.data(role).toLongLong();
    // The tie turns round with the direction, so types 1 and 2 mirror each other. For equal times
    // and ids 3 and 8, type 1 puts 3 first and type 2 puts 8 first.
    if (l == r) return tieBreak(greaterFirst);
    return greaterFirst ? l > r : l < r;
  };
  switch (sortType_) {
    case 0: {
      const QString l = left.data(DeviceRole::PadName).toString();
      const QString r = right.data(DeviceRole::PadName).toString();
      if (l == r) return tieBreak(true);
      return collator_.compare(l, r) < 0;
    }
    case 1:
      return byNumber(DeviceRole::CreateTime, true);
    case 2:
      return byNumber(DeviceRole::CreateTime, false);
    case 3:
      return byNumber(DeviceRole::SignExpirationTimeTamp, true);
    case 4:
      return byNumber(DeviceRole::SignExpirationTimeTamp, false);
    default:
      // Any other sort type lists the highest equipment id first.
      return tieBreak(false);
  }
}

int DeviceProxyModel::checkedCount() const {
  int count = 0;
  for (int row = 0; row < rowCount(); ++row) {
    if (isChecked(index(row, 0))) ++count;
  }
  return count;
}

bool DeviceProxyModel::isSelectAll() const {
  const int rows = rowCount();
  // Without this the loop would find no unticked row and report an empty list as fully selected.
  if (rows == 0) return false;
  for (int row = 0; row < rows; ++row) {
    if (!isChecked(index(row, 0))) return false;
  }
  return true;
}

// Writes go over the rows as they were shown before the first write, from the
// last source row up: a write can hide its own row (event sync) or remove it
// (selection list), which shifts a loop by position but moves no source row
// that is still to be written.
template <typename Write>
void DeviceProxyModel::writeChecked(Write write) {
  // Without a source nothing is written and no signal is sent.
  QAbstractItemModel* source = sourceModel();
  if (!source) return;
  QList<QPair<int, int>> targets;  // source row, display position
  targets.reserve(rowCount());
  for (int position = 0; position < rowCount(); ++position)
    targets.append({mapToSource(index(position, 0)).row(), position});
  // With source rows 0, 1 and 2, removing row 2 during its write leaves 0 and 1 where they were;
  // in ascending order, removing 0 would shift both.
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Silences the lambdas connected in the constructor, which would otherwise have the counts
  // rescanned for each written row.
  writingChecks_ = true;
  for (const auto& [sourceRow, position] : targets) {
    // A handler of an earlier write may have removed more than its own row, so the remembered
    // number can be past the end by now.
    if (sourceRow < 0 || sourceRow >= source->rowCount()) continue;
    const QModelIndex row = source->index(sourceRow, 0);
    // The position is the one noted before the first write, while the index is fresh, so a
    // callback reads the row's present tick.
    source->setData(row, write(position, row), DeviceRole::Checked);
  }
  writingChecks_ = false;
  emit checkedCountChanged();
  emit isSelectAllChanged();
}

// Rows hidden by a filter keep their ticks, as in the other selection operations.
void DeviceProxyModel::selectAll(bool checked) {
  writeChecked([checked](int, const QModelIndex&) { return checked; });
}

void DeviceProxyModel::invertSelection() {
  writeChecked([](int, const QModelIndex& row) { return !isChecked(row); });
}

void DeviceProxyModel::multiSelect(int count) {
  // Sets the whole shown selection, not just the first rows: a count of 2 among five rows ticks
  // positions 0 and 1 and unticks 2 to 4. Zero or less unticks all of them.
  writeChecked([count](int position, const QModelIndex&) { return position < count; });
}

QString DeviceProxyModel::sourceRoleName(int role) const {
  return sourceModel() ? QString::fromUtf8(sourceModel()->roleNames().value(role)) : QString();
}

// Searches by value, as the hash is keyed by role number; -1 stands for an unknown name or no
// source.
int DeviceProxyModel::sourceRole(const QString& roleName) const {
  if (!sourceModel()) return -1;
  const QByteArray name = roleName.toUtf8();
  const QHash<int, QByteArray> names = sourceModel()->roleNames();
  for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
    if (it.value() == name) return it.key();
  }
  return -1;
}

// Searches the source, so a filtered-out device is found too. The first match wins, and -1 means
// none.
int DeviceProxyModel::sourceRowOf(const QString& padCode) const {
  QAbstractItemModel* source = sourceModel();
  for (int row = 0; source && row < source->rowCount(); ++row) {
    if (source->index(row, 0).data(DeviceRole::PadCode).toString() == padCode) return row;
  }
  return -1;
}

QStringList DeviceProxyModel::getCheckedPadCodeList() const {
  QStringList codes;
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex device = index(row, 0);
    if (isChecked(device)) codes.append(device.data(DeviceRole::PadCode).toString());
  }
  return codes;
}

QStringList DeviceProxyModel::getCheckedIDList() const {
  QStringList ids;
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex device = index(row, 0);
    if (isChecked(device)) ids.append(device.data(DeviceRole::EquipmentId).toString());
  }
  return ids;
}

// Keys are the source's own role names. Nothing here checks that the device runs: getPadList also
// passes ticked rows in any state.
QVariantMap DeviceProxyModel::runningDeviceMap(const QModelIndex& row) const {
  return {
      {sourceRoleName(DeviceRole::EquipmentId), row.data(DeviceRole::EquipmentId).toLongLong()},
      {sourceRoleName(DeviceRole::PadCode), row.data(DeviceRole::PadCode).toString()},
      {sourceRoleName(DeviceRole::Status), row.data(DeviceRole::Status).toInt()},
      {sourceRoleName(DeviceRole::CvmStatus), row.data(DeviceRole::CvmStatus).toInt()},
      {sourceRoleName(DeviceRole::SupplierType), row.data(DeviceRole::SupplierType).toString()},
      {sourceRoleName(DeviceRole::PadName), row.data(DeviceRole::PadName).toString()},
      {sourceRoleName(DeviceRole::AndroidVersionAvatar), row.data(DeviceRole::AndroidVersionAvatar).toString()},
  };
}

// Shown rows that are running, ticked or not; getPadList picks by tick instead and ignores the
// running state.
QVariantList DeviceProxyModel::getAllPadCodeList() const {
  QVariantList list;
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex device = index(row, 0);
    if (isRunning(device)) list.append(runningDeviceMap(device));
  }
  return list;
}

QVariantList DeviceProxyModel::getPadList() const {
  QVariantList list;
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex device = index(row, 0);
    if (!isChecked(device)) continue;
    QVariantMap map = runningDeviceMap(device);
    map.insert(sourceRoleName(DeviceRole::Checked), true);
    map.insert(sourceRoleName(DeviceRole::DisplayName), device.data(DeviceRole::DisplayName).toString());
    map.insert(sourceRoleName(DeviceRole::StreamType), device.data(DeviceRole::StreamType).toInt());
    // These values go in as the model returns them, without the conversion to a fixed type that
    // the other fields get.
    for (int role : {int(DeviceRole::GroupId), int(DeviceRole::MarkRemark), int(DeviceRole::ProxyIp),
                     int(DeviceRole::PublicIp), int(DeviceRole::IpAddress)})
      map.insert(sourceRoleName(role), device.data(role));
    list.append(map);
  }
  return list;
}

QVariantList DeviceProxyModel::getExpiredEquipmentIdList() const {
  QVariantList ids;
  QAbstractItemModel* source = sourceModel();
  if (!source) return ids;
  // Read once, so all rows are judged against the same moment.
  const qint64 nowMs = now();
  for (int row = 0; row < source->rowCount(); ++row) {
    const QModelIndex device = source->index(row, 0);
    const int cvmStatus = device.data(DeviceRole::CvmStatus).toInt();
    const qint64 expiry = device.data(DeviceRole::SignExpirationTimeTamp).toLongLong();
    // Status is not asked for, unlike in isRunning. A missing expiry reads as 0 and is skipped; at
    // nowMs 1000, an expiry of 1000 counts as expired and 1001 does not.
    if (device.data(DeviceRole::SupplierType).toString() != kTimed && (cvmStatus == 100 || cvmStatus == 101) &&
        expiry > 0 && expiry <= nowMs)
      ids.append(device.data(DeviceRole::EquipmentId).toLongLong());
  }
  return ids;
}

QVariant DeviceProxyModel::get(const QString& padCode, const QString& roleName) const {
  if (!sourceModel()) return {};
  const int role = sourceRole(roleName);
  if (role < 0) {
    qWarning() << "Role not found:" << roleName;
    return {};
  }
  const int row = sourceRowOf(padCode);
  // An unknown pad code gives an invalid QVariant without a warning, whereas set() logs it.
  return row < 0 ? QVariant() : sourceModel()->index(row, 0).data(role);
}

bool DeviceProxyModel::set(const QString& padCode, const QString& roleName, const QVariant& value) {
  if (!sourceModel()) return false;
  const int role = sourceRole(roleName);
  if (role < 0) {
    qWarning() << "Role not found:" << roleName;
    return false;
  }
  const int row = sourceRowOf(padCode);
  if (row < 0) {
    qWarning() << "DeviceProxyModel::set() could not find padCode:" << padCode;
    return false;
  }
  // Writes straight to the source and returns its answer. Outside writeChecked the count signals
  // are not held back, and the changed value may move or hide the row at once.
  return sourceModel()->setData(sourceModel()->index(row, 0), value, role);
}
