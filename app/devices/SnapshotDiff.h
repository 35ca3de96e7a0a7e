#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

#include "GroupData.h"

// What a new device list changes against the one applied before it, worked
// out on the parse worker so the user-interface thread touches only the
// changed rows. Valid only when both lists have the same shape: the same
// groups and grantees in the same order, the same phones at the same places.
// Any other list goes the full way (additions, removals, rebuilds).
struct SnapshotDiff {
  // Where one phone sits: its group's row and its row in that group (-1, -1
  // when it is in no group of that tree).
  using Place = QPair<int, int>;

  // The tree places of each phone of a list, in reply order.
  struct Layout {
    QList<GroupData> groups;
    QList<GroupData> grantees;
    QList<Place> groupPlaces;
    QList<Place> granteePlaces;
    QList<qint32> equipmentIds;
    QStringList padCodes;
    // Each phone's reply object as compact JSON: equal text, equal record.
    // Kept instead of the records so the last list costs little to hold.
    QList<QByteArray> padTexts;
    // The same of each group without its phones, and the filter choices.
    QList<QByteArray> groupTexts;
    QVariantMap choices;
    int userId = 0;
    bool unique = true;  // no group id twice, so the tree holds what was parsed
  };

  bool valid = false;
  QList<int> changedDevices;  // indices into the reply's phones

  static SnapshotDiff compute(const Layout& next, const Layout& base);
  static bool sameGroups(const QList<GroupData>& a, const QList<GroupData>& b);
};
