/*
 * Declares the tree node that keeps its own copy of a group record and lends it out by reference
 * for changes in place.
 */
#pragma once

#include "GroupData.h"
#include "TreeItem.h"

class GroupItem : public TreeItem {
 public:
  explicit GroupItem(const GroupData& group);

  QVariant data(int role) const override;
  int type() const override;

  GroupData& groupData();
  const GroupData& groupData() const;

 private:
  GroupData group_;
};
