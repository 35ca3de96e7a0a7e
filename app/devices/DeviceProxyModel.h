/*
 * Declares a proxy between one source device model and the views: each filter setting has a
 * getter, a setter, a change signal and a field. Qt asks filterAcceptsRow which source rows to let
 * through and lessThan how to order them, so both read the stored settings while the model is
 * being filtered or sorted. Scripts reach the setters as property writes or as direct calls. The
 * batch getters are const and return plain lists by value, so a caller holds a snapshot that later
 * filtering or ticking does not alter.
 */
#pragma once

#include "NameCollator.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Filters, sorts and ticks the devices of a flat device model for every
// device view; the batch operations take their device lists from here.
class DeviceProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
  Q_PROPERTY(
      QString supplierTypeFilter READ supplierTypeFilter WRITE setSupplierTypeFilter NOTIFY supplierTypeFilterChanged)
  Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)
  Q_PROPERTY(
      QString batchFilterString READ batchFilterString WRITE setBatchFilterString NOTIFY batchFilterStringChanged)
  Q_PROPERTY(
      bool batchSearchEnabled READ batchSearchEnabled WRITE setBatchSearchEnabled NOTIFY batchSearchEnabledChanged)
  Q_PROPERTY(bool shutdownFilter READ shutdownFilter WRITE setShutdownFilter NOTIFY shutdownFilterChanged)
  Q_PROPERTY(bool authorizeFilter READ authorizeFilter WRITE setAuthorizeFilter NOTIFY authorizeFilterChanged)
  Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
  Q_PROPERTY(int streamTypeFilter READ streamTypeFilter WRITE setStreamTypeFilter NOTIFY streamTypeFilterChanged)
  Q_PROPERTY(QVariantMap advancedFilter READ advancedFilter WRITE setAdvancedFilter NOTIFY advancedFilterChanged)
  Q_PROPERTY(int sortType READ sortType WRITE setSortType NOTIFY sortTypeChanged)
  Q_PROPERTY(int checkedCount READ checkedCount NOTIFY checkedCountChanged)
  Q_PROPERTY(bool isSelectAll READ isSelectAll NOTIFY isSelectAllChanged)

 public:
  using Clock = std::function<qint64()>;

  explicit DeviceProxyModel(QObject* parent = nullptr);

  QString supplierTypeFilter() const { return supplierTypeFilter_; }
  QString filterString() const { return filterString_; }
  QString batchFilterString() const { return batchFilterString_; }
  bool batchSearchEnabled() const { return batchSearchEnabled_; }
  bool shutdownFilter() const { return shutdownFilter_; }
  bool authorizeFilter() const { return authorizeFilter_; }
  QString countryCode() const { return countryCode_; }
  int streamTypeFilter() const { return streamTypeFilter_; }
  // Returns a copy of the map: changing an entry in the result leaves the filter as it was, and
  // only a call to setAdvancedFilter puts a new map in.
  QVariantMap advancedFilter() const { return advancedFilter_; }
  int sortType() const { return sortType_; }
  // No field holds this number or the select-all state, so both have to be worked out when asked
  // for; a view learns that they moved only through their change signals.
  int checkedCount() const;
  bool isSelectAll() const;

  Q_INVOKABLE void setSupplierTypeFilter(const QString& supplierType);
  Q_INVOKABLE void setFilterString(const QString& filter);
  Q_INVOKABLE void setBatchFilterString(const QString& filter);
  Q_INVOKABLE void setBatchSearchEnabled(bool enabled);
  Q_INVOKABLE void setShutdownFilter(bool isShow);
  Q_INVOKABLE void setAuthorizeFilter(bool isShow);
  Q_INVOKABLE void setCountryCode(const QString& countryCode);
  Q_INVOKABLE void setStreamTypeFilter(int streamType);
  Q_INVOKABLE void setAdvancedFilter(const QVariantMap& filter);
  Q_INVOKABLE void setSortType(int sortType);

  // Takes two criteria in one call and is not a property, so script bindings cannot follow it by a
  // notify signal of its own.
  Q_INVOKABLE void setGroupControlFilter(int streamType, const QVariantList& podIds);
  Q_INVOKABLE QStringList getCheckedPadCodeList() const;
  Q_INVOKABLE QStringList getCheckedIDList() const;
  Q_INVOKABLE QVariantList getAllPadCodeList() const;
  Q_INVOKABLE QVariantList getPadList() const;
  Q_INVOKABLE QVariantList getExpiredEquipmentIdList() const;
  Q_INVOKABLE void selectAll(bool checked);
  Q_INVOKABLE void invertSelection();
  Q_INVOKABLE void multiSelect(int count);
  // Devices are addressed by code and role name, not by row, because a proxy row number goes stale
  // as soon as sorting or filtering moves the device.
  Q_INVOKABLE QVariant get(const QString& padCode, const QString& roleName) const;
  Q_INVOKABLE bool set(const QString& padCode, const QString& roleName, const QVariant& value);

  // Test seam: the time "now" for expiry checks, in ms since the epoch.
  void setClock(Clock clock);

 signals:
  // The change signals carry no value; a binding reads the getter again, so the field must hold
  // the new value before its signal goes out.
  void supplierTypeFilterChanged();
  void filterStringChanged();
  void batchFilterStringChanged();
  void batchSearchEnabledChanged();
  void shutdownFilterChanged();
  void authorizeFilterChanged();
  void countryCodeChanged();
  void streamTypeFilterChanged();
  void advancedFilterChanged();
  void sortTypeChanged();
  void checkedCountChanged();
  void isSelectAllChanged();

 protected:
  // The row and parent belong to the source model, not to this proxy. Qt runs this per source row
  // when the filter is invalidated, so its cost multiplies with the length of the list.
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  // Both indexes are source indexes, so roles are read from them directly, without mapToSource.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool matchesAdvancedFilter(const QModelIndex& sourceIndex) const;

 private:
  bool matchesText(const QModelIndex& row) const;
  void filterChanged();
  template <typename Write>
  void writeChecked(Write write);
  QVariantMap runningDeviceMap(const QModelIndex& row) const;
  QString sourceRoleName(int role) const;
  int sourceRole(const QString& roleName) const;
  int sourceRowOf(const QString& padCode) const;
  qint64 now() const;

  QString supplierTypeFilter_;
  QString filterString_;
  QString batchFilterString_;
  QStringList batchTerms_;
  bool batchSearchEnabled_ = false;
  // The one switch that starts on; the other bool settings start off.
  bool shutdownFilter_ = true;
  bool authorizeFilter_ = false;
  QString countryCode_;
  int streamTypeFilter_ = 0;
  QSet<QString> syncPadCodes_;
  QVariantMap advancedFilter_;
  int sortType_ = 0;
  // Its compare is const but fills a mutable key cache, so lessThan can use it, though not from
  // two threads at once.
  NameCollator collator_;
  // A std::function that holds no target throws when called.
  Clock clock_;
  bool writingChecks_ = false;
};
