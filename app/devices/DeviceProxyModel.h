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
  Q_PROPERTY(QString supplierTypeFilter READ supplierTypeFilter WRITE setSupplierTypeFilter NOTIFY supplierTypeFilterChanged)
  Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)
  Q_PROPERTY(QString batchFilterString READ batchFilterString WRITE setBatchFilterString NOTIFY batchFilterStringChanged)
  Q_PROPERTY(bool batchSearchEnabled READ batchSearchEnabled WRITE setBatchSearchEnabled NOTIFY batchSearchEnabledChanged)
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

  explicit DeviceProxyModel(QObject *parent = nullptr);

  QString supplierTypeFilter() const { return m_supplierTypeFilter; }
  QString filterString() const { return m_filterString; }
  QString batchFilterString() const { return m_batchFilterString; }
  bool batchSearchEnabled() const { return m_batchSearchEnabled; }
  bool shutdownFilter() const { return m_shutdownFilter; }
  bool authorizeFilter() const { return m_authorizeFilter; }
  QString countryCode() const { return m_countryCode; }
  int streamTypeFilter() const { return m_streamTypeFilter; }
  QVariantMap advancedFilter() const { return m_advancedFilter; }
  int sortType() const { return m_sortType; }
  int checkedCount() const;
  bool isSelectAll() const;

  Q_INVOKABLE void setSupplierTypeFilter(const QString &supplierType);
  Q_INVOKABLE void setFilterString(const QString &filter);
  Q_INVOKABLE void setBatchFilterString(const QString &filter);
  Q_INVOKABLE void setBatchSearchEnabled(bool enabled);
  Q_INVOKABLE void setShutdownFilter(bool isShow);
  Q_INVOKABLE void setAuthorizeFilter(bool isShow);
  Q_INVOKABLE void setCountryCode(const QString &countryCode);
  Q_INVOKABLE void setStreamTypeFilter(int streamType);
  Q_INVOKABLE void setAdvancedFilter(const QVariantMap &filter);
  Q_INVOKABLE void setSortType(int sortType);

  Q_INVOKABLE void setGroupControlFilter(int streamType, const QVariantList &podIds);
  Q_INVOKABLE QStringList getCheckedPadCodeList() const;
  Q_INVOKABLE QStringList getCheckedIDList() const;
  Q_INVOKABLE QVariantList getAllPadCodeList() const;
  Q_INVOKABLE QVariantList getPadList() const;
  Q_INVOKABLE QVariantList getExpiredEquipmentIdList() const;
  Q_INVOKABLE void selectAll(bool checked);
  Q_INVOKABLE void invertSelection();
  Q_INVOKABLE void multiSelect(int count);
  Q_INVOKABLE QVariant get(const QString &padCode, const QString &roleName) const;
  Q_INVOKABLE bool set(const QString &padCode, const QString &roleName, const QVariant &value);

  // Test seam: the time "now" for expiry checks, in ms since the epoch.
  void setClock(Clock clock);

signals:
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
  bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
  bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
  bool matchesAdvancedFilter(const QModelIndex &sourceIndex) const;

private:
  bool matchesText(const QModelIndex &row) const;
  void filterChanged();
  template <typename Write> void writeChecked(Write write);
  QVariantMap runningDeviceMap(const QModelIndex &row) const;
  QString sourceRoleName(int role) const;
  int sourceRole(const QString &roleName) const;
  int sourceRowOf(const QString &padCode) const;
  qint64 now() const;

  QString m_supplierTypeFilter;
  QString m_filterString;
  QString m_batchFilterString;
  QStringList m_batchTerms;
  bool m_batchSearchEnabled = false;
  bool m_shutdownFilter = true;
  bool m_authorizeFilter = false;
  QString m_countryCode;
  int m_streamTypeFilter = 0;
  QSet<QString> m_syncPadCodes;
  QVariantMap m_advancedFilter;
  int m_sortType = 0;
  NameCollator m_collator;
  Clock m_clock;
};
