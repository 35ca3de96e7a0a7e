#pragma once

#include "TreeItem.h"

// The invisible top of the tree; its children are the groups.
class RootItem : public TreeItem {
 public:
  QVariant data(int role) const override;
  int type() const override;
};
