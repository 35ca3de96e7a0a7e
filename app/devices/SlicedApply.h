#pragma once

#include "DeviceListSnapshot.h"

#include <memory>

class DeviceListModel;
class TreeModel;

// Installs a whole list in the models a slice of rows at a time, in the order of a full
// apply (group tree, flat list, grantee tree; groups before their devices), so that no
// event-loop turn carries the whole list through the proxies and views.
class SlicedApply {
 public:
  using Snapshot = DeviceListSnapshot::Snapshot;

  SlicedApply(std::shared_ptr<Snapshot> snapshot, DeviceListModel* list, TreeModel* tree, TreeModel* auth);

  // Puts in about `rows` more rows; true once everything is in.
  bool step(qsizetype rows);

  // A part starts with this many slices of kRampRows rows, a screenful. Each row in sight
  // costs the next frame a grid tile and a side-panel card (about a millisecond each to
  // build, lay out and draw in software): four a slice made frames of 15 to 25 ms.
  static constexpr int kRampHeldSlices = 12;
  static constexpr qsizetype kRampRows = 2;
  // Ends the step going on after the rows it is putting in now.
  void cancel() { cancelled_ = true; }
  // False once a model lost rows put in by an earlier step (it was cleared): the rest
  // would not fit what is there.
  bool intact() const;
  // Whether a model changed between steps other than by this; the models then do not
  // hold exactly the list.
  bool disturbed() const { return disturbed_; }
  qsizetype rowsDone() const { return rowsDone_; }
  std::shared_ptr<Snapshot> takeSnapshot() { return std::move(snapshot_); }

 private:
  struct TreePart {
    TreeModel* model = nullptr;
    const QList<GroupData>* groups = nullptr;
    const DevicesByGroup* devices = nullptr;
    bool started = false;
    bool inPlace = false;
    bool done = false;
    qsizetype groupsIn = 0;
    int group = 0;
    qsizetype offset = 0;
    quint64 revision = 0;
  };

  qsizetype advanceTree(TreePart& part, qsizetype budget);
  qsizetype advanceList(qsizetype budget);
  qsizetype rampedBudget(qsizetype budget);
  void noteOutsideChanges();

  std::shared_ptr<Snapshot> snapshot_;
  DeviceListModel* list_;
  TreePart tree_;
  TreePart auth_;
  bool listStarted_ = false;
  bool listInOneGo_ = false;
  bool listDone_ = false;
  qsizetype listOffset_ = 0;
  quint64 listRevision_ = 0;
  qsizetype rowsDone_ = 0;
  // Slices since the part going in began to show rows of a new kind: the views build their
  // delegates for what comes into sight in the frame after, so those slices start small.
  int rampSlices_ = 0;
  bool rampCut_ = false;
  bool disturbed_ = false;
  bool cancelled_ = false;
};
