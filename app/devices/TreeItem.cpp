/*
 * Builds and takes apart the tree through raw pointers: appendChild and insertChild take ownership
 * and set the parent, takeChild hands the node back to the caller, and removeChild and the
 * destructor delete.
 */
#include "TreeItem.h"

TreeItem::~TreeItem() { qDeleteAll(children_); }

bool TreeItem::setData(int, const QVariant&) { return false; }

void TreeItem::appendChild(TreeItem* item) {
  item->setParentItem(this);
  children_.append(item);
}

bool TreeItem::insertChild(int row, TreeItem* item) {
  if (row < 0 || row > children_.size()) return false;
  item->setParentItem(this);
  children_.insert(row, item);
  return true;
}

TreeItem* TreeItem::takeChild(int row) {
  if (row < 0 || row >= children_.size()) return nullptr;
  return children_.takeAt(row);
}

bool TreeItem::removeChild(int row) {
  TreeItem* item = takeChild(row);
  // An out-of-range row gives null here, which delete accepts.
  delete item;
  return item != nullptr;
}

TreeItem* TreeItem::child(int row) const { return row >= 0 && row < children_.size() ? children_.at(row) : nullptr; }

int TreeItem::childCount() const { return int(children_.size()); }

int TreeItem::columnCount() const { return 1; }

// Searches the parent's list, so the cost grows with the row; a node without a parent answers 0.
int TreeItem::row() const {
  if (!parent_) return 0;
  return int(parent_->children_.indexOf(const_cast<TreeItem*>(this)));
}

TreeItem* TreeItem::parentItem() const { return parent_; }

void TreeItem::setParentItem(TreeItem* item) { parent_ = item; }
