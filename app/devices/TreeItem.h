/*
 * Base for the nodes the tree model walks: subclasses answer data() and type(), while child lists,
 * row lookup and ownership are handled here.
 */
#pragma once

#include <QList>
#include <QVariant>

// A node of the device tree: owns its children, points back at its parent.
class TreeItem {
 public:
  TreeItem() = default;
  // A copy would hold the same child pointers, and both destructors would delete them.
  TreeItem(const TreeItem&) = delete;
  TreeItem& operator=(const TreeItem&) = delete;
  virtual ~TreeItem();

  virtual QVariant data(int role) const = 0;
  virtual bool setData(int role, const QVariant& value);
  virtual int type() const = 0;

  void appendChild(TreeItem* item);
  bool insertChild(int row, TreeItem* item);
  TreeItem* takeChild(int row);
  bool removeChild(int row);
  TreeItem* child(int row) const;
  int childCount() const;
  int columnCount() const;
  int row() const;
  TreeItem* parentItem() const;
  void setParentItem(TreeItem* item);

 private:
  QList<TreeItem*> children_;
  TreeItem* parent_ = nullptr;
};
