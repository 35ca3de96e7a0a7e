#include "SnapshotDiff.h"

bool SnapshotDiff::sameGroups(const QList<GroupData>& a, const QList<GroupData>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a.at(i).groupId != b.at(i).groupId || a.at(i).groupName != b.at(i).groupName ||
        a.at(i).groupPadCount != b.at(i).groupPadCount)
      return false;
  }
  return true;
}

SnapshotDiff SnapshotDiff::compute(const Layout& next, const Layout& base) {
  SnapshotDiff diff;
  // The grantees depend on who is signed in, so another user means another tree.
  if (!next.unique || !base.unique || next.userId != base.userId || next.padTexts.size() != base.padTexts.size() ||
      next.padCodes != base.padCodes || next.equipmentIds != base.equipmentIds ||
      next.groupPlaces != base.groupPlaces || next.granteePlaces != base.granteePlaces ||
      !sameGroups(next.groups, base.groups) || !sameGroups(next.grantees, base.grantees))
    return diff;
  // Every field of a record comes from its object, so equal text is an equal row.
  for (int i = 0; i < next.padTexts.size(); ++i) {
    if (next.padTexts.at(i) != base.padTexts.at(i)) diff.changedDevices.append(i);
  }
  diff.valid = true;
  return diff;
}
