#pragma once

#include "DeviceData.h"

#include <QAbstractListModel>
#include <QMetaObject>
#include <QPointer>

class TreeModel;

// The devices ticked or highlighted in one tree, as a flat list the device
// views can show through the filter proxy. Rows keep the order they came in.
class SelectedListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit SelectedListModel(QObject* parent = nullptr);

  Q_INVOKABLE void setSourceModel(TreeModel* tree);
  Q_INVOKABLE void clearAllData();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;

 private slots:
  void onSourceReset();
  void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
  void onSourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void onSourceRowsInserted(const QModelIndex& parent, int first, int last);

 private:
  void reconcile(const DeviceData& device, bool wanted);
  int rowOfId(qint32 equipmentId) const;
  void removeRow(int row);
  void appendRecord(const DeviceData& device);

  QPointer<TreeModel> source_;
  QList<DeviceData> rows_;
  QList<QMetaObject::Connection> connections_;
};
