#include "SnapshotDiff.h"

bool SnapshotDiff::sameGroups(const QList<GroupData> &a, const QList<GroupData> &b) {
  if (a.size() != b.size())
    return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a.at(i).groupId != b.at(i).groupId || a.at(i).groupName != b.at(i).groupName ||
        a.at(i).groupPadCount != b.at(i).groupPadCount)
      return false;
  }
  return true;
}

SnapshotDiff SnapshotDiff::compute(const Layout &next, const QVariantList &nextMaps,
                                   const Layout &base, const QVariantList &baseMaps) {
  SnapshotDiff diff;
  // The grantees depend on who is signed in, so another user means another tree.
  if (!next.unique || !base.unique || next.userId != base.userId ||
      nextMaps.size() != baseMaps.size() || next.padCodes != base.padCodes ||
      next.equipmentIds != base.equipmentIds || next.groupPlaces != base.groupPlaces ||
      next.granteePlaces != base.granteePlaces || !sameGroups(next.groups, base.groups) ||
      !sameGroups(next.grantees, base.grantees))
    return diff;
  // Every field of a record comes from its map, so an equal map is an equal row.
  for (int i = 0; i < nextMaps.size(); ++i) {
    if (nextMaps.at(i) != baseMaps.at(i))
      diff.changedDevices.append(i);
  }
  diff.valid = true;
  return diff;
}
