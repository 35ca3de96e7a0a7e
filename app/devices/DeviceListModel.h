#pragma once

#include "DeviceData.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

// The flat list of the account's phones, keyed by device code. Each new device
// list becomes row-level changes (dataChanged with the exact changed roles,
// one-row removals, one block insertion) plus summary signals.
class DeviceListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit DeviceListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE QVariant get(const QString& padCode, const QString& role);
  Q_INVOKABLE QVariantMap getDeviceMap(const QString& padCode) const;
  Q_INVOKABLE bool set(const QString& padCode, const QString& roleName, const QVariant& value);
  Q_INVOKABLE void populateData(const QVariantList& dataList);
  Q_INVOKABLE void clearAllData();
  Q_INVOKABLE bool updateDeviceData(const QString& padCode, const QVariantMap& dataMap);
  Q_INVOKABLE int size() const;
  Q_INVOKABLE bool hasSessionTokenScopedDevices() const;

  // records[i] is the prepared conversion of dataList[i].
  void populatePreparedData(const QVariantList& dataList, const QList<DeviceData>& records);
  // The same as populatePreparedData for a list of the same phones as the
  // last one applied, when only rows[changed] can differ from it.
  void applyChangedRows(const QVariantList& dataList, const QList<DeviceData>& records, const QList<int>& changed);
  // The first fill of an empty list in steps the views can follow: rows [from, from + count)
  // of records appended and announced as populated, so that no handler gets all at once.
  void appendPreparedRows(const QList<DeviceData>& records, qsizetype from, qsizetype count);
  // Moves on with every change of the records other than the ticks and
  // flags; equal revisions mean the rows still hold the last list applied.
  quint64 revision() const { return revision_; }

 signals:
  void devicesAdded(int count, const QStringList& padCodes);
  void newDevicesPurchased(int netCount, const QStringList& newPadCodes);
  void devicesRemoved(int count, const QStringList& removedPadCodes);
  void devicesPopulated(int count, const QStringList& padCodes);
  void sessionTokenScopeChanged(const QStringList& enteredPadCodes, const QStringList& leftPadCodes);
  void rtcRoutesChanged(const QStringList& padCodes);

 private:
  void fill(const QVariantList& dataList, const QList<DeviceData>* records);
  void firstFill(const QVariantList& dataList, const QList<DeviceData>* records);
  void updateListModel(const QVariantList& dataList, const QList<DeviceData>* records);
  struct ScopeChanges {
    QStringList entered, left, routes;
  };
  void updateRow(int row, const QVariantMap& map, const DeviceData& record, ScopeChanges& changes);
  void emitScopeChanges(const ScopeChanges& changes);
  bool applyFullUpdate(int row, const DeviceData& incoming, bool keepStatus, bool keepStreamType);
  bool replaceRow(int row, DeviceData next);
  void removeAllRows();
  void rebuildIndex();
  int rowOf(const QString& padCode) const;

  QList<DeviceData> devices_;
  QHash<QString, int> padCodeIndex_;
  QHash<QByteArray, int> roleLookup_;
  quint64 revision_ = 0;
};
