/*
 * Feeds a prepared snapshot into the models a bounded number of rows at a time: first the group
 * tree, then the flat list, then the authorisation tree. The caller repeats step until it returns
 * true, and each call resumes from the offsets kept in the parts. A part whose model can take the
 * data in place goes in whole, whatever the budget. After its own writes each part records the
 * model's revision, so the next step can tell whether something else changed the model in between.
 */
#include "SlicedApply.h"

#include "DeviceListModel.h"
#include "TreeModel.h"

SlicedApply::SlicedApply(std::shared_ptr<Snapshot> snapshot, DeviceListModel* list, TreeModel* tree, TreeModel* auth)
    : snapshot_(std::move(snapshot)), list_(list) {
  tree_.model = tree;
  // These pointers reach into the snapshot, which the shared_ptr member keeps alive as long as
  // this object.
  tree_.groups = &snapshot_->groups;
  tree_.devices = &snapshot_->groupDevices;
  auth_.model = auth;
  auth_.groups = &snapshot_->authGroups;
  auth_.devices = &snapshot_->authDevices;
}

bool SlicedApply::step(qsizetype rows) {
  // Has to run before any row goes in, as the advance methods overwrite the recorded revisions.
  noteOutsideChanges();
  qsizetype budget = rows;
  rampCut_ = false;
  while (budget > 0 && !rampCut_ && !cancelled_) {
    qsizetype used = 0;
    if (!tree_.done)
      used = advanceTree(tree_, budget);
    else if (!listDone_)
      used = advanceList(budget);
    else if (!auth_.done)
      used = advanceTree(auth_, budget);
    else
      break;
    // At least one row is charged, so a part that had nothing to put in still brings the loop
    // nearer its end.
    budget -= qMax<qsizetype>(used, 1);
    rowsDone_ += used;
  }
  return !cancelled_ && tree_.done && listDone_ && auth_.done;
}

qsizetype SlicedApply::advanceTree(TreePart& part, qsizetype budget) {
  TreeModel* model = part.model;
  if (!part.started) {
    part.started = true;
    rampSlices_ = 0;
    // Same shape as what is there: the in-place update already goes row by row.
    part.inPlace = model->structureMatches(*part.groups, *part.devices);
    if (part.inPlace) {
      model->applyParsedChanges(*part.groups, *part.devices);
      part.done = true;
      part.revision = model->revision();
      return part.groups->size();
    }
    model->beginStepRebuild();
  }
  // Groups go in before any devices, because appendGroupDevices addresses a group by its position.
  if (part.groupsIn < part.groups->size()) {
    const qsizetype count = qMin(rampedBudget(budget), part.groups->size() - part.groupsIn);
    model->appendGroups(*part.groups, part.groupsIn, count);
    part.groupsIn += count;
    if (part.groupsIn >= part.groups->size()) rampSlices_ = 0;
    part.revision = model->revision();
    return count;
  }
  qsizetype used = 0;
  // One slice may span groups. With a budget of 10 and groups of 4 and 20 devices, it puts in 4
  // and then 6, and the next slice resumes the second group at offset 6. An empty group is stepped
  // over at no cost.
  while (used < budget && part.group < part.groups->size()) {
    const auto found = part.devices->constFind(part.groups->at(part.group).groupId);
    const qsizetype size = found == part.devices->constEnd() ? 0 : found->size();
    const qsizetype count = qMin(budget - used, size - part.offset);
    if (count > 0) {
      model->appendGroupDevices(part.group, *found, part.offset, count);
      part.offset += count;
      used += count;
    }
    if (part.offset >= size) {
      ++part.group;
      part.offset = 0;
    }
  }
  if (part.group >= part.groups->size()) {
    model->endStepRebuild();
    part.done = true;
  }
  part.revision = model->revision();
  return used;
}

qsizetype SlicedApply::advanceList(qsizetype budget) {
  const QList<DeviceData>& records = snapshot_->devices;
  if (!listStarted_) {
    listStarted_ = true;
    rampSlices_ = 0;
    // Only an empty list fills by appending; any other goes in by row-level changes.
    listInOneGo_ = list_->rowCount() > 0 || records.size() != snapshot_->deviceMaps.size();
    if (listInOneGo_) {
      list_->populatePreparedData(snapshot_->deviceMaps, records);
      listDone_ = true;
      listRevision_ = list_->revision();
      return records.size();
    }
  }
  const qsizetype count = qMin(rampedBudget(budget), records.size() - listOffset_);
  list_->appendPreparedRows(records, listOffset_, count);
  listOffset_ += count;
  if (listOffset_ >= records.size()) listDone_ = true;
  listRevision_ = list_->revision();
  return count;
}

qsizetype SlicedApply::rampedBudget(qsizetype budget) {
  // The first rows fill the views' sight, each a delegate built in the next frame: they come
  // a few a frame until a screenful is in, then the slices double.
  const int shift = qBound(0, rampSlices_++ - (kRampHeldSlices - 1), 20);
  const qsizetype ramp = qsizetype(kRampRows) << shift;
  if (ramp >= budget) return budget;
  // Ends the loop in step although budget is left, so the following rows wait for the next call.
  rampCut_ = true;
  return ramp;
}

// A mismatch only ever sets the flag; a later match does not clear it here.
void SlicedApply::noteOutsideChanges() {
  if (listStarted_ && list_->revision() != listRevision_) disturbed_ = true;
  for (const TreePart* part : {&tree_, &auth_}) {
    if (part->started && part->model->revision() != part->revision) disturbed_ = true;
  }
}

// Compares row counts alone: fewer rows than were put in means some were taken out, while extra
// rows still pass. Parts applied in one go are exempt, as their offsets never advance.
bool SlicedApply::intact() const {
  if (listStarted_ && !listInOneGo_ && list_->rowCount() < listOffset_) return false;
  for (const TreePart* part : {&tree_, &auth_}) {
    if (part->started && !part->inPlace && part->model->rowCount() < part->groupsIn) return false;
  }
  return true;
}
