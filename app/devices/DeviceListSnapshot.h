#pragma once

#include "DeviceData.h"
#include "GroupData.h"
#include "TreeModel.h"
#include "UserIdSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <memory>

class DeviceListModel;
class QThread;

// Parses a device-list reply on its own worker and installs the result in the
// models on the user-interface thread, for the newest ticket only.
class DeviceListSnapshot : public QObject {
  Q_OBJECT

public:
  struct Snapshot {
    int code = -1;
    QString message = defaultMessage();
    QVariantList deviceMaps;
    QVariantList groupMaps;
    QVariantMap choices;
    QStringList runningPods;
    int initializingCount = 0;
    QList<DeviceData> devices;
    QList<GroupData> groups;
    QList<GroupData> authGroups;
    DevicesByGroup groupDevices;
    DevicesByGroup authDevices;
    qint64 preparationMs = 0;
    bool workerPreparation = false;
  };

  DeviceListSnapshot(DeviceListModel *listModel, TreeModel *treeModel, TreeModel *authTreeModel,
                     QObject *parent = nullptr);
  ~DeviceListSnapshot() override;

  void setUserIdSource(UserIdSource source);

  Q_INVOKABLE quint64 prepare(const QString &response);
  Q_INVOKABLE QVariantMap apply(quint64 ticket);
  Q_INVOKABLE void discard(quint64 ticket);
  Q_INVOKABLE void invalidate();

  static std::shared_ptr<Snapshot> parse(const QString &response, QThread *ownerThread, int userId);
  static QString defaultMessage();

signals:
  void prepared(quint64 ticket, int code, const QString &message);

private:
  void complete(quint64 ticket, std::shared_ptr<Snapshot> result);
  void releaseOnWorker(std::shared_ptr<Snapshot> snapshot);
  void dropHeld();

  QPointer<DeviceListModel> m_listModel;
  QPointer<TreeModel> m_treeModel;
  QPointer<TreeModel> m_authTreeModel;
  QThreadPool m_pool;
  quint64 m_currentTicket = 0;
  quint64 m_heldTicket = 0;
  std::shared_ptr<Snapshot> m_heldSnapshot;
  UserIdSource m_userIdSource;
};
