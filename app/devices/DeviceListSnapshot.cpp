#include "DeviceListSnapshot.h"

#include "DeviceFilterChoices.h"
#include "DeviceListModel.h"
#include "SlicedApply.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

// Between slices when no window's frames are followed.
constexpr int kSliceIntervalMs = 16;
// The longest a followed window that shows no new frame holds the next slice back.
constexpr int kFrameFallbackMs = 33;

using SnapshotPtr = std::shared_ptr<DeviceListSnapshot::Snapshot>;

const QString kGroupId = QStringLiteral("groupId");
const QString kUserPads = QStringLiteral("userPads");
const QString kApplied = QStringLiteral("applied");
const QString kPending = QStringLiteral("pending");

SnapshotPtr failedSnapshot() { return std::make_shared<DeviceListSnapshot::Snapshot>(); }

}  // namespace

void DeviceListSnapshot::collectChanges(Snapshot& next, const SnapshotDiff::Layout& base) {
  next.diff = SnapshotDiff::compute(*next.layout, base);
  if (!next.diff.valid) return;
  for (int i : std::as_const(next.diff.changedDevices)) {
    const SnapshotDiff::Place tree = next.layout->groupPlaces.at(i);
    next.changedTreePlaces.append(tree);
    next.changedTreeDevices.append(next.groupDevices.value(next.groups.at(tree.first).groupId).at(tree.second));
    const SnapshotDiff::Place auth = next.layout->granteePlaces.at(i);
    if (auth.first < 0) continue;
    next.changedAuthPlaces.append(auth);
    next.changedAuthDevices.append(next.authDevices.value(next.authGroups.at(auth.first).groupId).at(auth.second));
  }
}

DeviceListSnapshot::DeviceListSnapshot(DeviceListModel* listModel, TreeModel* treeModel, TreeModel* authTreeModel,
                                       QObject* parent)
    : QObject(parent), listModel_(listModel), treeModel_(treeModel), authTreeModel_(authTreeModel) {
  pool_.setMaxThreadCount(1);
  sliceTimer_.setSingleShot(true);
  sliceTimer_.setInterval(kSliceIntervalMs);
  connect(&sliceTimer_, &QTimer::timeout, this, &DeviceListSnapshot::nextSlice);
}

void DeviceListSnapshot::followFrames(QObject* window) {
  if (frameWindow_ == window) return;
  disconnect(frameConnection_);
  frameWindow_ = window;
  // By name: the models do not depend on Qt Quick. Emitted on the render thread while the
  // interface thread waits for the sync; queued, it runs as soon as that wait ends.
  if (window && window->metaObject()->indexOfSignal("afterSynchronizing()") >= 0)
    frameConnection_ = connect(window, SIGNAL(afterSynchronizing()), this, SLOT(frameSynchronized()),
                               Qt::QueuedConnection);
  sliceTimer_.setInterval(frameConnection_ ? kFrameFallbackMs : kSliceIntervalMs);
}

void DeviceListSnapshot::frameSynchronized() {
  if (slices_ && sliceTimer_.isActive()) {
    sliceTimer_.stop();
    nextSlice();
  }
}

DeviceListSnapshot::~DeviceListSnapshot() {
  // Parses touch nothing of ours, but the pool must be idle before the
  // watchers (our children) go, so no completion is left half-delivered.
  pool_.waitForDone();
}

void DeviceListSnapshot::setUserIdSource(UserIdSource source) { userIdSource_ = std::move(source); }

QString DeviceListSnapshot::defaultMessage() {
  return QCoreApplication::translate("DeviceListSnapshot", "Unable to load cloud devices");
}

// A snapshot of a large list holds hundreds of thousands of small allocations;
// freeing them would stall the user-interface thread, so the worker does it.
void DeviceListSnapshot::releaseOnWorker(std::shared_ptr<const Snapshot> snapshot) {
  if (snapshot) pool_.start([snapshot = std::move(snapshot)]() mutable { snapshot.reset(); });
}

void DeviceListSnapshot::releaseOnWorker(std::shared_ptr<const SnapshotDiff::Layout> layout) {
  if (layout) pool_.start([layout = std::move(layout)]() mutable { layout.reset(); });
}

void DeviceListSnapshot::dropHeld() {
  releaseOnWorker(std::move(heldSnapshot_));
  heldSnapshot_.reset();
  heldTicket_ = 0;
}

quint64 DeviceListSnapshot::prepare(const QString& response) {
  const quint64 ticket = ++currentTicket_;
  dropHeld();
  // A newer list supersedes one waiting for slices to end.
  releaseOnWorker(std::move(waitingSnapshot_));
  waitingSnapshot_.reset();
  waitingTicket_ = 0;

  auto* watcher = new QFutureWatcher<SnapshotPtr>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
    SnapshotPtr result;
    try {
      // Taken, not copied: the future's own copy would otherwise free the
      // snapshot on this thread when the watcher goes.
      QFuture<SnapshotPtr> future = watcher->future();
      if (future.isValid() && future.resultCount() > 0) result = future.takeResult();
    } catch (...) {
      result.reset();
    }
    watcher->deleteLater();
    // Moved on, so no copy stays here to free a dropped snapshot on this thread.
    if (!result) result = failedSnapshot();
    complete(ticket, std::move(result));
  });

  const int userId = userIdFrom(userIdSource_);
  QThread* owner = thread();
  // The base is never written again, so the worker may read it while it is shared.
  std::shared_ptr<const SnapshotDiff::Layout> base = lastApplied_;
  const quint64 generation = appliedGeneration_;
  watcher->setFuture(
      QtConcurrent::run(&pool_, [response, owner, userId, base = std::move(base), generation]() mutable -> SnapshotPtr {
        try {
          SnapshotPtr result = parse(response, owner, userId, base.get());
          result->baseGeneration = generation;
          base.reset();
          return result;
        } catch (...) {
          return failedSnapshot();
        }
      }));
  return ticket;
}

void DeviceListSnapshot::complete(quint64 ticket, std::shared_ptr<Snapshot> result) {
  if (ticket != currentTicket_) {
    releaseOnWorker(std::move(result));
    return;
  }
  heldSnapshot_ = std::move(result);
  heldTicket_ = ticket;
  emit prepared(ticket, heldSnapshot_->code, heldSnapshot_->message);
}

QVariantMap DeviceListSnapshot::apply(quint64 ticket, bool inSlices) {
  if (!heldSnapshot_ || ticket != currentTicket_ || ticket != heldTicket_ || heldSnapshot_->code != 200 ||
      !listModel_ || !treeModel_ || !authTreeModel_)
    return {{kApplied, false}};

  SnapshotPtr snapshot = std::move(heldSnapshot_);
  heldSnapshot_.reset();
  heldTicket_ = 0;
  if (slices_) {
    // A whole apply from a handler of the running step cannot finish that step: it waits.
    if (inSlices || stepping_) {
      releaseOnWorker(std::move(waitingSnapshot_));
      waitingSnapshot_ = std::move(snapshot);
      waitingTicket_ = ticket;
      return {{kApplied, false}, {kPending, true}};
    }
    // Whole now: the rest of the slices first, so this one finds what it was worked out against.
    bool done = false;
    while (slices_ && slices_->intact() && stepSlices(std::numeric_limits<int>::max(), &done) && !done) {
    }
    if (slices_ && done)
      finishSlices();
    else if (slices_)
      stopSlices();
  }
  QElapsedTimer timer;
  timer.start();
  const bool incremental =
      snapshot->diff.valid && lastApplied_ && snapshot->baseGeneration == appliedGeneration_ && modelsHoldLastApplied();
  if (!incremental && inSlices) {
    startSlices(ticket, std::move(snapshot));
    return {{kApplied, false}, {kPending, true}};
  }
  beginInstall(*snapshot);
  if (incremental)
    applyChanges(*snapshot);
  else
    applyAll(*snapshot);
  return endInstall(ticket, std::move(snapshot), timer.elapsed(), true, incremental);
}

void DeviceListSnapshot::beginInstall(const Snapshot& snapshot) {
  ++appliedGeneration_;
  releaseOnWorker(std::move(lastApplied_));
  lastApplied_ = snapshot.layout;
}

QVariantMap DeviceListSnapshot::endInstall(quint64 ticket, SnapshotPtr snapshot, qint64 applyMs, bool whole,
                                           bool incremental) {
  listRevision_ = listModel_->revision();
  treeRevision_ = treeModel_->revision();
  authRevision_ = authTreeModel_->revision();
  if (!whole) {
    // Something else changed the models on the way: the next list goes in whole.
    releaseOnWorker(std::move(lastApplied_));
    lastApplied_.reset();
    ++appliedGeneration_;
  }
  // Compared by the worker against the list before, which the one going in by rows was worked
  // out against; after any other list the interface takes the groups anew.
  const bool groupsChanged = !incremental || !snapshot->groupsAsBase;
  const bool choicesChanged = incremental ? !snapshot->choicesAsBase : snapshot->choices != appliedChoices_;
  const qint64 count = snapshot->deviceMaps.size();
  qInfo().noquote() << "Device snapshot applied" << ticket << "count" << count << "prepare_ms"
                    << snapshot->preparationMs << "model_ms" << applyMs;
  QVariantMap result{{kApplied, true},
                     {QStringLiteral("groupsChanged"), groupsChanged},
                     {QStringLiteral("choices"), snapshot->choices},
                     {QStringLiteral("runningCount"), qint64(snapshot->runningPods.size())},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("initializingCount"), snapshot->initializingCount},
                     {QStringLiteral("preparationMs"), snapshot->preparationMs},
                     {QStringLiteral("applyMs"), applyMs},
                     {QStringLiteral("workerPreparation"), snapshot->workerPreparation},
                     // Most refreshes bring the same choices; the interface then skips its labels.
                     {QStringLiteral("choicesChanged"), choicesChanged}};
  // Hundreds of groups become script objects on every refresh the interface gets: a refresh
  // that left them alone leaves them out.
  if (groupsChanged) result.insert(QStringLiteral("groups"), snapshot->groupMaps);
  appliedChoices_.swap(snapshot->choices);
  // Swapped, so the lists of the list before go to the worker with the snapshot.
  appliedRunning_.swap(snapshot->runningPods);
  appliedRunningSet_.swap(snapshot->runningSet);
  releaseOnWorker(std::move(snapshot));
  return result;
}

void DeviceListSnapshot::startSlices(quint64 ticket, SnapshotPtr snapshot) {
  // The base of lists prepared meanwhile is the one going in.
  beginInstall(*snapshot);
  slices_ = std::make_unique<SlicedApply>(std::move(snapshot), listModel_, treeModel_, authTreeModel_);
  slicesTicket_ = ticket;
  sliceCount_ = 0;
  slicesNs_ = 0;
  longestSliceNs_ = 0;
  sizer_ = SliceSizer(sliceRows_, sliceBudgetMs_);
  // Never finished inside apply: the caller hears of the end by applyFinished only.
  sliceTimer_.start();
}

void DeviceListSnapshot::nextSlice() {
  // The timer fired in a nested event loop of the running step: the step re-arms it.
  if (!slices_ || stepping_) return;
  if (!listModel_ || !treeModel_ || !authTreeModel_ || !slices_->intact()) {
    const quint64 ticket = slicesTicket_;
    stopSlices();
    emit applyFinished(ticket, {{kApplied, false}});
    applyWaiting();
    return;
  }
  QElapsedTimer timer;
  timer.start();
  const qsizetype before = slices_->rowsDone();
  bool done = false;
  if (!stepSlices(sizer_.rows(), &done)) {
    applyWaiting();
    return;
  }
  const qint64 ns = qMax<qint64>(timer.nsecsElapsed(), 1);
  ++sliceCount_;
  slicesNs_ += ns;
  longestSliceNs_ = qMax(longestSliceNs_, ns);
  sizer_.measured(slices_->rowsDone() - before, ns);
  if (done)
    finishSlices();
  else
    sliceTimer_.start();
}

void DeviceListSnapshot::finishSlices() {
  sliceTimer_.stop();
  const bool whole = !slices_->disturbed();
  SnapshotPtr snapshot = slices_->takeSnapshot();
  slices_.reset();
  const quint64 ticket = slicesTicket_;
  slicesTicket_ = 0;
  qInfo().noquote() << "Device snapshot slices" << ticket << "slices" << sliceCount_ << "longest_slice_ms"
                    << double(longestSliceNs_) / 1e6;
  QVariantMap result = endInstall(ticket, std::move(snapshot), slicesNs_ / 1000000, whole, false);
  result.insert(QStringLiteral("slices"), sliceCount_);
  result.insert(QStringLiteral("longestSliceMs"), double(longestSliceNs_) / 1e6);
  emit applyFinished(ticket, result);
  applyWaiting();
}

bool DeviceListSnapshot::stepSlices(qsizetype rows, bool* done) {
  stepping_ = true;
  *done = slices_->step(rows);
  stepping_ = false;
  if (!stopAfterStep_) return true;
  stopAfterStep_ = false;
  releaseOnWorker(slices_->takeSnapshot());
  slices_.reset();
  return false;
}

void DeviceListSnapshot::stopSlices() {
  sliceTimer_.stop();
  if (stepping_) {
    // Freed once the step returns: it still reads the snapshot and the slices.
    if (slices_) slices_->cancel();
    stopAfterStep_ = true;
  } else {
    if (slices_) releaseOnWorker(slices_->takeSnapshot());
    slices_.reset();
  }
  slicesTicket_ = 0;
  releaseOnWorker(std::move(lastApplied_));
  lastApplied_.reset();
  ++appliedGeneration_;
}

void DeviceListSnapshot::applyWaiting() {
  if (!waitingSnapshot_) return;
  SnapshotPtr next = std::move(waitingSnapshot_);
  waitingSnapshot_.reset();
  const quint64 ticket = waitingTicket_;
  waitingTicket_ = 0;
  if (ticket != currentTicket_ || slices_) {
    releaseOnWorker(std::move(next));
    return;
  }
  heldSnapshot_ = std::move(next);
  heldTicket_ = ticket;
  const QVariantMap result = apply(ticket, true);
  if (!result.value(kPending).toBool()) emit applyFinished(ticket, result);
}

// Rows changed behind the last list's back (a rename, a cleared model) are
// only put right by the full way.
bool DeviceListSnapshot::modelsHoldLastApplied() const {
  return listModel_->revision() == listRevision_ && treeModel_->revision() == treeRevision_ &&
         authTreeModel_->revision() == authRevision_;
}

void DeviceListSnapshot::applyAll(const Snapshot& snapshot) {
  treeModel_->applyParsedChanges(snapshot.groups, snapshot.groupDevices);
  listModel_->populatePreparedData(snapshot.deviceMaps, snapshot.devices);
  authTreeModel_->applyParsedChanges(snapshot.authGroups, snapshot.authDevices);
}

// Same order and signals as applyAll, for the changed rows only.
void DeviceListSnapshot::applyChanges(const Snapshot& snapshot) {
  treeModel_->updateDevicesAt(snapshot.changedTreePlaces, snapshot.changedTreeDevices);
  listModel_->applyChangedRows(snapshot.deviceMaps, snapshot.devices, snapshot.diff.changedDevices);
  authTreeModel_->updateDevicesAt(snapshot.changedAuthPlaces, snapshot.changedAuthDevices);
}

bool DeviceListSnapshot::isRunning(const QString& padCode) const { return appliedRunningSet_.contains(padCode); }

QStringList DeviceListSnapshot::runningPods() const { return appliedRunning_; }

void DeviceListSnapshot::discard(quint64 ticket) {
  if (ticket == heldTicket_) dropHeld();
}

void DeviceListSnapshot::invalidate() {
  ++currentTicket_;
  dropHeld();
  stopSlices();
  releaseOnWorker(std::move(waitingSnapshot_));
  waitingSnapshot_.reset();
  waitingTicket_ = 0;
  releaseOnWorker(std::move(lastApplied_));
  lastApplied_.reset();
}

std::shared_ptr<DeviceListSnapshot::Snapshot> DeviceListSnapshot::parse(const QString& response, QThread* ownerThread,
                                                                        int userId, const SnapshotDiff::Layout* base) {
  QElapsedTimer timer;
  timer.start();
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->workerPreparation = ownerThread != QThread::currentThread();

  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(response.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return snapshot;
  const QJsonObject reply = document.object();
  snapshot->code = reply.value(QLatin1String("code")).toInt(-1);
  const QJsonValue msg = reply.value(QLatin1String("msg"));
  if (msg.isString()) snapshot->message = msg.toString();
  if (snapshot->code != 200) return snapshot;
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) {
    snapshot->code = -1;
    return snapshot;
  }

  DeviceFilterChoices choices;
  QHash<qint64, int> grantees;
  QSet<QString> padCodes;
  SnapshotDiff::Layout& layout = *snapshot->layout;
  layout.userId = userId;
  const QJsonArray groups = data.toArray();
  for (const QJsonValue& groupValue : groups) {
    if (!groupValue.isObject()) {
      snapshot->code = -1;
      return snapshot;
    }
    QJsonObject groupObject = groupValue.toObject();
    const QJsonArray pads = groupObject.value(kUserPads).toArray();
    const bool hasGroupId = groupObject.contains(kGroupId);
    const QJsonValue groupIdValue = groupObject.value(kGroupId);
    choices.addGroup(groupObject, !pads.isEmpty());
    groupObject.remove(kUserPads);
    snapshot->groupMaps.append(groupObject.toVariantMap());
    layout.groupTexts.append(QJsonDocument(groupObject).toJson(QJsonDocument::Compact));

    GroupData group;
    group.groupId = groupIdValue.toInteger(0);
    const QJsonValue groupName = groupObject.value(QLatin1String("groupName"));
    group.groupName = groupName.isString() ? groupName.toString() : QString();
    group.groupPadCount = groupObject.value(QLatin1String("groupPadCount")).toInt(0);
    const int groupRow = int(snapshot->groups.size());
    snapshot->groups.append(group);
    if (snapshot->groupDevices.contains(group.groupId)) layout.unique = false;

    QList<DeviceData> groupList;
    groupList.reserve(pads.size());
    for (const QJsonValue& padValue : pads) {
      if (!padValue.isObject()) {
        snapshot->code = -1;
        return snapshot;
      }
      QJsonObject pad = padValue.toObject();
      if (hasGroupId)
        pad.insert(kGroupId, groupIdValue);
      else
        pad.remove(kGroupId);
      const QVariantMap map = pad.toVariantMap();
      layout.padTexts.append(QJsonDocument(pad).toJson(QJsonDocument::Compact));
      snapshot->deviceMaps.append(map);
      DeviceData record = deviceDataFromMap(map);
      snapshot->devices.append(record);
      layout.groupPlaces.append({groupRow, int(groupList.size())});
      layout.padCodes.append(record.padCode);
      layout.equipmentIds.append(record.equipmentId);
      if (padCodes.contains(record.padCode)) layout.unique = false;
      padCodes.insert(record.padCode);
      record.refresh = false;
      groupList.append(record);

      SnapshotDiff::Place granteePlace{-1, -1};
      if (record.authorizedUserId > 0 && record.authorizedUserId != userId) {
        const qint64 grantee = record.authorizedUserId;
        if (!grantees.contains(grantee)) {
          grantees.insert(grantee, int(snapshot->authGroups.size()));
          const QJsonValue phone = pad.value(QLatin1String("authorizedMobilePhone"));
          snapshot->authGroups.append({grantee, phone.isString() ? phone.toString() : QString(), 0});
        }
        DeviceData granted = record;
        granted.groupId = grantee;
        QList<DeviceData>& granteeList = snapshot->authDevices[grantee];
        granteePlace = {grantees.value(grantee), int(granteeList.size())};
        granteeList.append(granted);
      }
      layout.granteePlaces.append(granteePlace);

      choices.addDevice(pad, record);
      if (record.cvmStatus == 119) ++snapshot->initializingCount;
      if (isDeviceRunning(record)) {
        snapshot->runningPods.append(pad.value(QLatin1String("padCode")).toString());
        snapshot->runningSet.insert(snapshot->runningPods.constLast());
      }
    }
    snapshot->groupDevices.insert(group.groupId, groupList);
  }

  for (GroupData& grantee : snapshot->authGroups)
    grantee.groupPadCount = int(snapshot->authDevices.value(grantee.groupId).size());
  snapshot->choices = choices.toMap();
  layout.groups = snapshot->groups;
  layout.grantees = snapshot->authGroups;
  layout.choices = snapshot->choices;
  if (base) {
    collectChanges(*snapshot, *base);
    snapshot->groupsAsBase = layout.groupTexts == base->groupTexts;
    snapshot->choicesAsBase = layout.choices == base->choices;
  }
  snapshot->preparationMs = timer.elapsed();
  return snapshot;
}
