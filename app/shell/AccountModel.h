#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>

#include "CredentialStore.h"

// The accounts that signed in on this computer, newest first, in "account.json".
// Their tokens live in the credential store, one entry per account.
class AccountModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { AccountRole = Qt::UserRole + 1, TokenRole, NameRole, UserIdRole };

  struct Account {
    QString account;
    QString token;
    QString name;
    int userId = 0;
  };

  // Empty arguments mean "account.json" in the per-user data folder and the
  // credential-store service named after the executable.
  explicit AccountModel(const QString& path = QString(), const QString& service = QString(), QObject* parent = nullptr);
  ~AccountModel() override;

  Q_INVOKABLE void addItem(const QString& account, const QString& token, const QString& name, int userId = 0);
  Q_INVOKABLE void removeItem(const QString& account);
  // Keeps the account in the list but drops its token from the list and the credential store.
  Q_INVOKABLE void forgetToken(const QString& account);
  Q_INVOKABLE void saveConfig();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void load();
  void storeToken(const QString& account, const QString& token);
  static QString secretKey(const QString& account);

  QString path_;
  std::unique_ptr<CredentialStore> secrets_;
  QList<Account> rows_;
};
