#include "TreeItem.h"

TreeItem::~TreeItem() {
  qDeleteAll(m_children);
}

bool TreeItem::setData(int, const QVariant &) {
  return false;
}

void TreeItem::appendChild(TreeItem *item) {
  item->setParentItem(this);
  m_children.append(item);
}

bool TreeItem::insertChild(int row, TreeItem *item) {
  if (row < 0 || row > m_children.size())
    return false;
  item->setParentItem(this);
  m_children.insert(row, item);
  return true;
}

TreeItem *TreeItem::takeChild(int row) {
  if (row < 0 || row >= m_children.size())
    return nullptr;
  return m_children.takeAt(row);
}

bool TreeItem::removeChild(int row) {
  TreeItem *item = takeChild(row);
  delete item;
  return item != nullptr;
}

TreeItem *TreeItem::child(int row) const {
  return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int TreeItem::childCount() const {
  return int(m_children.size());
}

int TreeItem::columnCount() const {
  return 1;
}

int TreeItem::row() const {
  if (!m_parent)
    return 0;
  return int(m_parent->m_children.indexOf(const_cast<TreeItem *>(this)));
}

TreeItem *TreeItem::parentItem() const {
  return m_parent;
}

void TreeItem::setParentItem(TreeItem *item) {
  m_parent = item;
}
