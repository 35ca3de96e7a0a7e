#include "AccountModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>

#include "JsonArrayFile.h"

AccountModel::AccountModel(const QString& path, const QString& service, QObject* parent)
    : QAbstractListModel(parent),
      path_(path.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/account.json")
                : path),
      secrets_(std::make_unique<CredentialStore>(
          service.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : service)) {
  load();
}

AccountModel::~AccountModel() { saveConfig(); }

QString AccountModel::secretKey(const QString& account) { return QStringLiteral("account/") + account; }

void AccountModel::storeToken(const QString& account, const QString& token) {
  // Not waited for: called from user code (sign-in, sign-out), which must not run other events meanwhile.
  const bool started =
      token.isEmpty() ? secrets_->removeLater(secretKey(account)) : secrets_->writeLater(secretKey(account), token);
  // Never fall back to the file: without the store the token lasts for this run only.
  if (!started) qWarning() << "Credential store unavailable; account token kept for this run only";
}

void AccountModel::load() {
  QJsonArray array;
  if (!JsonArrayFile::load(path_, &array)) return;
  beginResetModel();
  rows_.clear();
  bool migrated = false;
  for (const QJsonValue& value : array) {
    const QJsonObject item = value.toObject();
    Account row;
    row.account = item.value(QStringLiteral("account")).toString();
    row.name = item.value(QStringLiteral("name")).toString();
    row.userId = item.value(QStringLiteral("userId")).toInt();
    if (item.contains(QStringLiteral("token"))) {
      // Written by an earlier version: move it into the credential store.
      row.token = item.value(QStringLiteral("token")).toString();
      storeToken(row.account, row.token);
      migrated = true;
    } else {
      secrets_->read(secretKey(row.account), &row.token);
    }
    rows_.append(row);
  }
  endResetModel();
  if (migrated) saveConfig();
}

void AccountModel::saveConfig() {
  QJsonArray array;
  for (const Account& row : rows_) {
    array.append(QJsonObject{{QStringLiteral("account"), row.account},
                             {QStringLiteral("name"), row.name},
                             {QStringLiteral("userId"), row.userId}});
  }
  JsonArrayFile::save(path_, array);
}

void AccountModel::addItem(const QString& account, const QString& token, const QString& name, int userId) {
  beginResetModel();
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Account& row) { return row.account == account; });
  if (it != rows_.end()) rows_.erase(it);
  rows_.prepend(Account{account, token, name, userId});
  endResetModel();
  storeToken(account, token);
  saveConfig();
}

void AccountModel::removeItem(const QString& account) {
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_.at(i).account != account) continue;
    beginRemoveRows(QModelIndex(), i, i);
    rows_.removeAt(i);
    endRemoveRows();
    secrets_->removeLater(secretKey(account));
    saveConfig();
    return;
  }
}

void AccountModel::forgetToken(const QString& account) {
  secrets_->removeLater(secretKey(account));
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_.at(i).account != account || rows_.at(i).token.isEmpty()) continue;
    rows_[i].token.clear();
    emit dataChanged(index(i), index(i), {TokenRole});
  }
}

int AccountModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant AccountModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Account& row = rows_.at(index.row());
  switch (role) {
    case AccountRole:
      return row.account;
    case TokenRole:
      return row.token;
    case NameRole:
      return row.name;
    case UserIdRole:
      return row.userId;
    default:
      return {};
  }
}

bool AccountModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  qDebug() << "setData" << index.row() << role;
  if (!index.isValid() || index.row() >= rows_.size()) return false;
  Account& row = rows_[index.row()];
  switch (role) {
    case AccountRole:
      // The token entry is keyed by the account name, so it moves with it.
      secrets_->removeLater(secretKey(row.account));
      row.account = value.toString();
      if (!row.token.isEmpty()) storeToken(row.account, row.token);
      break;
    case TokenRole:
      row.token = value.toString();
      storeToken(row.account, row.token);
      break;
    case NameRole:
      row.name = value.toString();
      break;
    case UserIdRole:
      row.userId = value.toInt();
      break;
    default:
      return false;
  }
  emit dataChanged(index, index, {role});
  saveConfig();
  return true;
}

QHash<int, QByteArray> AccountModel::roleNames() const {
  return {{AccountRole, "account"}, {TokenRole, "token"}, {NameRole, "name"}, {UserIdRole, "userId"}};
}

Qt::ItemFlags AccountModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
