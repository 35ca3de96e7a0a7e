#pragma once

#include <QAbstractListModel>

// The key map of the phone windows (root-context `keymapperModel`).
class KeyMapperModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
};
