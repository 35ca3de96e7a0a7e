#pragma once

#include <QAbstractListModel>
#include <QList>

#include "UploadItem.h"

// The upload queue as a flat list; the items announce their own changes.
class UploadQueueModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles {
    FileNameRole = Qt::UserRole + 1,
    FileSizeRole,
    StatusRole,
    StatusTextRole,
    ProgressRole,
    ErrorMessageRole,
    PackageNameRole,
    VersionNameRole,
    VersionCodeRole,
  };

  explicit UploadQueueModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void addUpload(const QString& filePath);
  Q_INVOKABLE void clear();
  // Parented to the model, so an item handed to the interface stays the model's.
  Q_INVOKABLE UploadItem* getItem(int row) const;

 private:
  QList<UploadItem*> items;
};
