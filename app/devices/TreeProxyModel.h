/*
 * Filters and sorts the rows of a source tree: with a search text set, a device stays if its code
 * or name contains it, a group if its name or one of its devices does; siblings are ordered by
 * name through the collator.
 */
#pragma once

#include "NameCollator.h"

#include <QSortFilterProxyModel>
#include <QVariantList>

// Search and name order for the group tree and the authorisation tree.
class TreeProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
  Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)

 public:
  explicit TreeProxyModel(QObject* parent = nullptr);

  QString filterString() const { return filterString_; }
  Q_INVOKABLE void setFilterString(const QString& name);
  Q_INVOKABLE QVariantList rootGroupIds() const;

 signals:
  void filterStringChanged();

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // Calls itself for the devices of a group.
  bool acceptsIndex(const QModelIndex& index) const;

  QString filterString_;
  NameCollator collator_;
};
