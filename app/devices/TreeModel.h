#pragma once

#include "DeviceData.h"
#include "GroupData.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <memory>
#include <optional>

class GroupItem;
class DeviceItem;
class RootItem;
class TreeItem;

using DevicesByGroup = QMap<qint64, QList<DeviceData>>;

// Groups with their devices, two levels. A refresh of the same shape updates
// rows in place with the exact changed roles; any other refresh rebuilds by
// reset. Ticked and highlighted states live in sets of equipment ids.
class TreeModel : public QAbstractItemModel {
  Q_OBJECT
  Q_PROPERTY(int typeGroup READ typeGroup CONSTANT)
  Q_PROPERTY(int typeDevice READ typeDevice CONSTANT)

 public:
  enum ItemType { TypeGroup = 0, TypeDevice = 1 };
  Q_ENUM(ItemType)

  explicit TreeModel(QObject* parent = nullptr);
  ~TreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE virtual void applyChanges(const QByteArray& text);
  Q_INVOKABLE void clearAllData();
  Q_INVOKABLE void selectGroup(qint64 groupId, bool selected);
  Q_INVOKABLE void selectDevice(qint32 equipmentId, bool selected);
  Q_INVOKABLE void checkGroup(qint64 groupId, bool checked);
  Q_INVOKABLE void checkDevice(qint32 equipmentId, bool checked);

  void applyParsedChanges(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup);
  bool structureMatches(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup) const;
  void updateTreeInPlace(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup);
  void rebuildTree(const QList<GroupData>& groups, const DevicesByGroup& devicesByGroup);
  // The in-place update for a tree of the same shape as the last one applied,
  // when only the devices at `places` (group row, device row) can differ.
  void updateDevicesAt(const QList<QPair<int, int>>& places, const QList<DeviceData>& devices);
  // A rebuild in steps the views can follow: a reset when the tree held rows, the groups
  // appended empty, then their devices by row insertions, then the ticks and highlights of
  // devices no longer there are dropped. Ticks and highlights of the others survive.
  void beginStepRebuild();
  void appendGroups(const QList<GroupData>& groups, qsizetype from, qsizetype count);
  void appendGroupDevices(int groupRow, const QList<DeviceData>& devices, qsizetype from, qsizetype count);
  void endStepRebuild();
  // Moves on with every change of the groups or device records other than the
  // ticks and highlights; equal revisions mean the tree still holds the last
  // list applied.
  quint64 revision() const { return revision_; }

  static void parseGroup(const QJsonObject& object, GroupData& group);
  static void parseDevice(const QJsonObject& object, DeviceData& device);

  bool isDeviceSelected(qint32 equipmentId) const;
  bool isDeviceChecked(qint32 equipmentId) const;

  int typeGroup() const { return TypeGroup; }
  int typeDevice() const { return TypeDevice; }

 protected:
  // The reply text as a JSON array; logs and gives nothing when it is not one.
  static std::optional<QJsonArray> replyArray(const QByteArray& text);
  virtual void parseData(const QByteArray& text, QList<GroupData>& groups, DevicesByGroup& devicesByGroup);

 private:
  TreeItem* itemFrom(const QModelIndex& index) const;
  GroupItem* groupAt(int row) const;
  void setGroupState(QSet<qint32>& set, qint64 groupId, bool on);
  void setDeviceState(QSet<qint32>& set, qint32 equipmentId, bool on);
  QVariant groupValue(const GroupItem& group, int role) const;
  QVariant deviceValue(const DeviceItem& device, int role) const;
  bool setDeviceValue(const QModelIndex& index, DeviceItem& device, const QVariant& value, int role);
  void deleteGroups();
  void updateDeviceRow(GroupItem* group, int row, const DeviceData& next);

  std::unique_ptr<RootItem> root_;
  // The first device row of each id in tree order; ids change only by rebuild.
  QHash<qint32, DeviceItem*> firstDeviceById_;
  QSet<qint32> selected_;
  QSet<qint32> checked_;
  quint64 revision_ = 0;
};
