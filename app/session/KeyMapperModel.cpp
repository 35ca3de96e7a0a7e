/*
 * Serves the key mappings to QML as list rows and stores them as a JSON array. The constructor
 * loads the file; setData, addItem and deleteItem then change only the rows in memory, which reach
 * the disk through saveConfig or the destructor. toJson and fromJson share one set of field names,
 * and get reuses toJson, so those names are both the file format and what QML sees.
 */
#include "KeyMapperModel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A field added or renamed here needs the same change in fromJson, or it is lost on the next load.
QJsonObject toJson(const KeyMapEntry& e) {
  return {{QStringLiteral("key"), e.key}, {QStringLiteral("px"), e.px},    {QStringLiteral("py"), e.py},
          {QStringLiteral("cx"), e.cx},   {QStringLiteral("cy"), e.cy},    {QStringLiteral("left"), e.left},
          {QStringLiteral("top"), e.top}, {QStringLiteral("type"), e.type}};
}

// No entry is rejected: a missing field or one of the wrong type reads as an empty text or 0.
KeyMapEntry fromJson(const QJsonObject& o) {
  KeyMapEntry e;
  e.key = o.value(QStringLiteral("key")).toString();
  e.px = o.value(QStringLiteral("px")).toDouble();
  e.py = o.value(QStringLiteral("py")).toDouble();
  e.cx = o.value(QStringLiteral("cx")).toInt();
  e.cy = o.value(QStringLiteral("cy")).toInt();
  e.left = o.value(QStringLiteral("left")).toInt();
  e.top = o.value(QStringLiteral("top")).toInt();
  e.type = o.value(QStringLiteral("type")).toInt();
  return e;
}

}  // namespace

KeyMapperModel::KeyMapperModel(const QString& path, QObject* parent)
    : QAbstractListModel(parent),
      path_(path.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                                 QStringLiteral("/keymap.json")
                           : path) {
  loadConfig();
}

// Writes even if nothing was edited, so of two models on the same path the one destroyed last
// decides the file.
KeyMapperModel::~KeyMapperModel() { saveConfig(); }

int KeyMapperModel::rowCount(const QModelIndex&) const { return static_cast<int>(rows_.size()); }

QHash<int, QByteArray> KeyMapperModel::roleNames() const {
  return {{KeyRole, "key"}, {PxRole, "px"},     {PyRole, "py"},   {CxRole, "cx"},
          {CyRole, "cy"},   {LeftRole, "left"}, {TopRole, "top"}, {TypeRole, "type"}};
}

QVariant KeyMapperModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const KeyMapEntry& e = rows_.at(index.row());
  switch (role) {
    case KeyRole:
      return e.key;
    case PxRole:
      return e.px;
    case PyRole:
      return e.py;
    case CxRole:
      return e.cx;
    case CyRole:
      return e.cy;
    case LeftRole:
      return e.left;
    case TopRole:
      return e.top;
    case TypeRole:
      return e.type;
    default:
      return {};
  }
}

// A number role given a value that does not convert stores 0 and still returns true. dataChanged
// goes out even when the value is the same as before.
bool KeyMapperModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return false;
  qDebug() << "setData" << index << value << role;
  KeyMapEntry& e = rows_[index.row()];
  switch (role) {
    case KeyRole:
      e.key = value.toString();
      break;
    case PxRole:
      e.px = value.toDouble();
      break;
    case PyRole:
      e.py = value.toDouble();
      break;
    case CxRole:
      e.cx = value.toInt();
      break;
    case CyRole:
      e.cy = value.toInt();
      break;
    case LeftRole:
      e.left = value.toInt();
      break;
    case TopRole:
      e.top = value.toInt();
      break;
    case TypeRole:
      e.type = value.toInt();
      break;
    default:
      return false;
  }
  emit dataChanged(index, index, {role});
  return true;
}

Qt::ItemFlags KeyMapperModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QVariantMap KeyMapperModel::get(int index) const {
  if (index < 0 || index >= rows_.size()) return {};
  return toJson(rows_.at(index)).toVariantMap();
}

// Puts the mapping at the front, in the middle of the overlay (0.5, 0.5), which moves each
// existing row down by one; a view index kept from before then points at another entry. Keys are
// not checked for duplicates.
void KeyMapperModel::addItem(int type, const QString& key) {
  beginResetModel();
  KeyMapEntry e;
  e.key = key;
  e.px = 0.5;
  e.py = 0.5;
  // Type 1 starts at 100 by 100, any other type at 30 by 30.
  e.cx = e.cy = type == 1 ? 100 : 30;
  e.type = type;
  rows_.prepend(e);
  endResetModel();
}

void KeyMapperModel::deleteItem(const QString& key) {
  for (int i = 0; i < rows_.size(); ++i) {
    // Only the first match goes: with the same key in rows 1 and 3, row 3 stays and becomes row 2.
    if (rows_.at(i).key != key) continue;
    beginRemoveRows(QModelIndex(), i, i);
    rows_.removeAt(i);
    endRemoveRows();
    return;
  }
}

void KeyMapperModel::saveConfig() const {
  QJsonArray array;
  for (const KeyMapEntry& e : rows_) array.append(toJson(e));
  // QSaveFile does not create folders, so the path is made first.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Written beside and renamed over, so a failed write keeps the previous mappings.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
  // A short write (disk full) is no error to QSaveFile's commit, so it is cancelled here.
  if (file.write(text) != text.size() || !file.flush()) file.cancelWriting();
  // A cancelled write makes commit return false, so short writes end in this warning too.
  if (!file.commit()) qWarning() << "keymap not saved:" << path_ << file.errorString();
}

// Replaces the rows, unsaved edits included. A file that cannot be opened or holds no JSON array
// returns before the reset and leaves the rows as they are.
void KeyMapperModel::loadConfig() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isArray()) return;
  beginResetModel();
  rows_.clear();
  for (const QJsonValue& value : document.array()) rows_.append(fromJson(value.toObject()));
  endResetModel();
}
