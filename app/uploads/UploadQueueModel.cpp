/*
 * Presents the upload items to Qt views as one column of rows, read by role. Rows are appended at
 * the end or removed all together, and both changes are bracketed by the model's begin and end
 * calls.
 */
#include "UploadQueueModel.h"

UploadQueueModel::UploadQueueModel(QObject* parent) : QAbstractListModel(parent) {}

// A row has no children, so a valid parent counts zero; otherwise views could see the list nested
// under its own rows.
int UploadQueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : items.size(); }

QVariant UploadQueueModel::data(const QModelIndex& index, int role) const {
  UploadItem* item = index.isValid() ? getItem(index.row()) : nullptr;
  if (!item) return {};
  switch (role) {
    case FileNameRole: return item->fileName();
    case FileSizeRole: return item->fileSize();
    case StatusRole: return int(item->status());
    case StatusTextRole: return item->statusText();
    case ProgressRole: return item->progress();
    case ErrorMessageRole: return item->errorMessage();
    case PackageNameRole: return item->packageName();
    case VersionNameRole: return item->versionName();
    case VersionCodeRole: return item->versionCode();
    default: return {};
  }
}

QHash<int, QByteArray> UploadQueueModel::roleNames() const {
  return {{FileNameRole, "fileName"},         {FileSizeRole, "fileSize"},
          {StatusRole, "status"},             {StatusTextRole, "statusText"},
          {ProgressRole, "progress"},         {ErrorMessageRole, "errorMessage"},
          {PackageNameRole, "packageName"},   {VersionNameRole, "versionName"},
          {VersionCodeRole, "versionCode"}};
}

void UploadQueueModel::addUpload(const QString& filePath) {
  // With three items the new row is 3 to 3; views must be told before the list grows.
  beginInsertRows(QModelIndex(), items.size(), items.size());
  items.append(new UploadItem(filePath, this));
  endInsertRows();
}

void UploadQueueModel::clear() {
  if (items.isEmpty()) return;
  beginResetModel();
  // Deletes at once, so pointers obtained from getItem end here.
  qDeleteAll(items);
  items.clear();
  endResetModel();
}

UploadItem* UploadQueueModel::getItem(int row) const {
  return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}
