/*
 * Keeps copied texts as list rows and mirrors them to the current account's file as a JSON array
 * of objects. An empty path_ switches persistence off: load and saveConfig then do nothing, though
 * rows can still be added in memory. Each change made through addItem, removeItem or setData
 * rewrites the whole file, and setAccount saves the old rows before it swaps the path.
 */
#include "ClipboardModel.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "JsonArrayFile.h"

ClipboardModel::ClipboardModel(const QString& folder, QObject* parent)
    : QAbstractListModel(parent),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder) {
  // The one history all accounts used to share: whose copies it holds is unknown.
  QFile::remove(folder_ + QStringLiteral("/record.json"));
}

ClipboardModel::~ClipboardModel() { saveConfig(); }

void ClipboardModel::setAccount(const QString& userId) {
  // Must come before path_ changes: the rows still belong to the old account and would otherwise
  // land in the new one's file.
  saveConfig();
  // The id becomes part of a file name, so one with a slash or a dot, such as "../x", is refused
  // and leaves path_ empty.
  static const QRegularExpression plainId(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
  account_ = plainId.match(userId).hasMatch() ? userId : QString();
  path_ = account_.isEmpty() ? QString() : folder_ + QStringLiteral("/record-") + account_ + QStringLiteral(".json");
  // Emptied here and not left to load, which returns early without a path or a loaded file and
  // would keep the old account's rows on show.
  beginResetModel();
  rows_.clear();
  endResetModel();
  load();
}

void ClipboardModel::closeAccount(const QString& userId) {
  if (userId == account_) setAccount(QString());
}

void ClipboardModel::load() {
  QJsonArray array;
  if (path_.isEmpty() || !JsonArrayFile::load(path_, &array)) return;
  beginResetModel();
  rows_.clear();
  for (const QJsonValue& value : array) {
    const QJsonObject item = value.toObject();
    // A value that is no object or lacks a key becomes an empty, unpinned row, since the JSON
    // getters return defaults.
    rows_.append(
        Entry{item.value(QStringLiteral("content")).toString(), item.value(QStringLiteral("isLock")).toBool()});
  }
  endResetModel();
}

void ClipboardModel::saveConfig() {
  // Without an account the rows live in memory only, and the next setAccount drops them.
  if (path_.isEmpty()) return;
  QJsonArray array;
  for (const Entry& row : rows_) {
    array.append(QJsonObject{{QStringLiteral("content"), row.content}, {QStringLiteral("isLock"), row.isLock}});
  }
  JsonArrayFile::save(path_, array, JsonArrayFile::OwnerOnly);
}

void ClipboardModel::addItem(const QString& content, bool isLock) {
  const bool allPinned = std::all_of(rows_.cbegin(), rows_.cend(), [](const Entry& row) { return row.isLock; });
  // With ten pinned rows the new text is dropped, as nothing may be evicted for it. all_of is also
  // true for an empty list, so the size test is what lets the first row in.
  if (rows_.size() >= kMaxRows && allPinned) return;
  beginResetModel();
  rows_.prepend(Entry{content, isLock});
  while (rows_.size() > kMaxRows) {
    // Searching from the back finds the oldest unpinned row: with rows 0 to 10 and 9 and 10
    // pinned, row 8 goes.
    auto last = std::find_if(rows_.rbegin(), rows_.rend(), [](const Entry& row) { return !row.isLock; });
    // Reached when a loaded file held more than kMaxRows pinned rows; the list then stays over the
    // limit.
    if (last == rows_.rend()) break;
    // base() points one past the element a reverse iterator stands for, so the step by one makes
    // it point at the found row.
    rows_.erase(std::next(last).base());
  }
  endResetModel();
  saveConfig();
}

void ClipboardModel::removeItem(int index) {
  if (index < 0 || index >= rows_.size()) return;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.removeAt(index);
  endRemoveRows();
  saveConfig();
}

int ClipboardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ClipboardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Entry& row = rows_.at(index.row());
  if (role == ContentRole) return row.content;
  if (role == IsLockRole) return row.isLock;
  return {};
}

bool ClipboardModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Copied text can be a password: log its length, never the text.
  qDebug() << "setData" << index.row() << (role == ContentRole ? QVariant(value.toString().size()) : value) << role;
  if (!index.isValid() || index.row() >= rows_.size()) return false;
  Entry& row = rows_[index.row()];
  if (role == IsLockRole) {
    row.isLock = value.toBool();
  } else if (role == ContentRole) {
    row.content = value.toString();
  } else {
    return false;
  }
  emit dataChanged(index, index, {role});
  saveConfig();
  return true;
}

QHash<int, QByteArray> ClipboardModel::roleNames() const { return {{ContentRole, "content"}, {IsLockRole, "isLock"}}; }

Qt::ItemFlags ClipboardModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
