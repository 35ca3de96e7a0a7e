#include "TreeProxyModel.h"

#include "DeviceData.h"

TreeProxyModel::TreeProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setDynamicSortFilter(true);
  // Acceptance is the same with or without it (a group already looks at its
  // devices), but only in this mode does the proxy re-check a hidden group
  // when one of its devices changes, e.g. a refresh renames it into the
  // search; Qt does so for changes of the filter role, so that is the name.
  setRecursiveFilteringEnabled(true);
  setFilterRole(DeviceRole::PadName);
}

void TreeProxyModel::setFilterString(const QString& name) {
  if (filterString_ == name) return;
  filterString_ = name;
  emit filterStringChanged();
  invalidateFilter();
}

QVariantList TreeProxyModel::rootGroupIds() const {
  QVariantList ids;
  for (int row = 0; row < rowCount(); ++row) ids.append(index(row, 0).data(DeviceRole::GroupId));
  return ids;
}

bool TreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!sourceModel()) return false;
  const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
  if (!source.isValid()) return false;
  if (filterString_.isEmpty()) return true;
  return acceptsIndex(source);
}

bool TreeProxyModel::acceptsIndex(const QModelIndex& index) const {
  bool typed = false;
  const int itemType = index.data(DeviceRole::ItemType).toInt(&typed);
  switch (typed ? itemType : -1) {
    case 1:
      return index.data(DeviceRole::PadCode).toString().contains(filterString_, Qt::CaseInsensitive) ||
             index.data(DeviceRole::PadName).toString().contains(filterString_, Qt::CaseInsensitive);
    case 0: {
      if (index.data(DeviceRole::GroupName).toString().contains(filterString_, Qt::CaseInsensitive)) return true;
      const int children = sourceModel()->rowCount(index);
      for (int row = 0; row < children; ++row) {
        if (acceptsIndex(sourceModel()->index(row, 0, index))) return true;
      }
      return false;
    }
    default:
      return true;
  }
}

bool TreeProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (left.parent() != right.parent()) return false;
  const int role = left.parent().isValid() ? DeviceRole::PadName : DeviceRole::GroupName;
  return collator_.compare(left.data(role).toString(), right.data(role).toString()) < 0;
}
