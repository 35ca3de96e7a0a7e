#pragma once

#include "DeviceData.h"
#include "GroupData.h"
#include "SliceSizer.h"
#include "SnapshotDiff.h"
#include "TreeModel.h"
#include "UserIdSource.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <memory>

class DeviceListModel;
class QThread;
class SlicedApply;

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
    QSet<QString> runningSet;  // the same codes, for lookups
    int initializingCount = 0;
    QList<DeviceData> devices;
    QList<GroupData> groups;
    QList<GroupData> authGroups;
    DevicesByGroup groupDevices;
    DevicesByGroup authDevices;
    qint64 preparationMs = 0;
    bool workerPreparation = false;
    // Against the list applied before (generation baseGeneration): the
    // changed phones and their rows in the trees.
    std::shared_ptr<SnapshotDiff::Layout> layout = std::make_shared<SnapshotDiff::Layout>();
    SnapshotDiff diff;
    quint64 baseGeneration = 0;
    // Against the same base: the groups and the filter choices are the same.
    bool groupsAsBase = false;
    bool choicesAsBase = false;
    QList<SnapshotDiff::Place> changedTreePlaces;
    QList<DeviceData> changedTreeDevices;
    QList<SnapshotDiff::Place> changedAuthPlaces;
    QList<DeviceData> changedAuthDevices;
  };

  DeviceListSnapshot(DeviceListModel* listModel, TreeModel* treeModel, TreeModel* authTreeModel,
                     QObject* parent = nullptr);
  ~DeviceListSnapshot() override;

  void setUserIdSource(UserIdSource source);

  Q_INVOKABLE quint64 prepare(const QString& response);
  // In slices, a list that must go in whole (the first one, or one of another shape) is put
  // in over several event-loop turns: the answer is then {applied: false, pending: true} and
  // applyFinished brings the map once the models hold all of it. A list applied while slices
  // are going in waits for them, unless a newer one is prepared first.
  Q_INVOKABLE QVariantMap apply(quint64 ticket, bool inSlices = false);
  Q_INVOKABLE void discard(quint64 ticket);
  Q_INVOKABLE void invalidate();
  // The running phones of the list applied last. apply() gives only their number, so that
  // the interface does not convert thousands of codes on every refresh it may never read.
  Q_INVOKABLE bool isRunning(const QString& padCode) const;
  Q_INVOKABLE QStringList runningPods() const;
  Q_INVOKABLE bool applying() const { return slices_ != nullptr; }
  // Rows one slice aims at before it measures itself; after that, slices size themselves
  // to sliceBudgetMs of the interface thread.
  void setSliceRows(int rows) { sliceRows_ = qMax(1, rows); }
  void setSliceBudgetMs(double ms) { sliceBudgetMs_ = ms; }
  // Slices then go in right after each frame of `window` (a QQuickWindow) is synchronized,
  // while its render thread draws, instead of landing before a frame's sync and adding to
  // its wait. A window that shows no new frame still gets a slice after a short wait.
  Q_INVOKABLE void followFrames(QObject* window);

  // With a base, also works out the changes against it.
  static std::shared_ptr<Snapshot> parse(const QString& response, QThread* ownerThread, int userId,
                                         const SnapshotDiff::Layout* base = nullptr);
  static QString defaultMessage();

 signals:
  void prepared(quint64 ticket, int code, const QString& message);
  // The end of an apply in slices; `result` is apply's map ({applied: false} when the
  // models were cleared or the loader invalidated on the way).
  void applyFinished(quint64 ticket, const QVariantMap& result);

 private slots:
  void frameSynchronized();

 private:
  void complete(quint64 ticket, std::shared_ptr<Snapshot> result);
  void releaseOnWorker(std::shared_ptr<const Snapshot> snapshot);
  void releaseOnWorker(std::shared_ptr<const SnapshotDiff::Layout> layout);
  static void collectChanges(Snapshot& next, const SnapshotDiff::Layout& base);
  void dropHeld();
  bool modelsHoldLastApplied() const;
  void applyAll(const Snapshot& snapshot);
  void applyChanges(const Snapshot& snapshot);
  void beginInstall(const Snapshot& snapshot);
  // `whole`: the models hold exactly the snapshot now; `incremental`: it went in by rows.
  QVariantMap endInstall(quint64 ticket, std::shared_ptr<Snapshot> snapshot, qint64 applyMs, bool whole,
                         bool incremental);
  void startSlices(quint64 ticket, std::shared_ptr<Snapshot> snapshot);
  void nextSlice();
  void finishSlices();
  void stopSlices();
  void applyWaiting();
  // One step of the slices; false when they were stopped during it (and are gone now).
  bool stepSlices(qsizetype rows, bool* done);

  QPointer<DeviceListModel> listModel_;
  QPointer<TreeModel> treeModel_;
  QPointer<TreeModel> authTreeModel_;
  QThreadPool pool_;
  quint64 currentTicket_ = 0;
  quint64 heldTicket_ = 0;
  std::shared_ptr<Snapshot> heldSnapshot_;
  // The shape of the list last applied, read by the worker as the base of the
  // next diff, and the model revisions right after it went in.
  std::shared_ptr<const SnapshotDiff::Layout> lastApplied_;
  quint64 appliedGeneration_ = 0;
  quint64 listRevision_ = 0;
  quint64 treeRevision_ = 0;
  quint64 authRevision_ = 0;
  QStringList appliedRunning_;
  QSet<QString> appliedRunningSet_;
  QVariantMap appliedChoices_;
  UserIdSource userIdSource_;
  // The apply in slices going on, and the list applied meanwhile that waits for it.
  std::unique_ptr<SlicedApply> slices_;
  // A step's signals reach handlers that may turn a nested event loop (the credential store
  // does) or stop the slices: no step starts inside another, and a stop waits for its end.
  bool stepping_ = false;
  bool stopAfterStep_ = false;
  quint64 slicesTicket_ = 0;
  int sliceCount_ = 0;
  qint64 slicesNs_ = 0;
  qint64 longestSliceNs_ = 0;
  int sliceRows_ = 250;
  double sliceBudgetMs_ = 6.0;
  SliceSizer sizer_{sliceRows_, sliceBudgetMs_};
  QTimer sliceTimer_;
  QPointer<QObject> frameWindow_;
  QMetaObject::Connection frameConnection_;
  quint64 waitingTicket_ = 0;
  std::shared_ptr<Snapshot> waitingSnapshot_;
};
