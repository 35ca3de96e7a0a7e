#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// A short history of copied texts, newest first, one owner-only file per account
// ("record-" + the account id + ".json"): an account never sees another's copies.
// Pinned rows are never evicted to make room.
class ClipboardModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 10;
  enum Role { ContentRole = Qt::UserRole + 1, IsLockRole };

  struct Entry {
    QString content;
    bool isLock = false;
  };

  // The folder of the history files; empty means the per-user data folder. No
  // history is loaded until an account is chosen.
  explicit ClipboardModel(const QString& folder = QString(), QObject* parent = nullptr);
  ~ClipboardModel() override;

  // Saves the current account's history and loads the one of userId. An empty id, or
  // one that is no plain name, leaves the model empty and writes nothing.
  Q_INVOKABLE void setAccount(const QString& userId);
  // Saves and empties the model when userId is the current account (a newer sign-in
  // may already have taken the model over).
  Q_INVOKABLE void closeAccount(const QString& userId);

  Q_INVOKABLE void addItem(const QString& content, bool isLock);
  Q_INVOKABLE void removeItem(int index);
  Q_INVOKABLE void saveConfig();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void load();

  QString folder_;
  QString account_;
  QString path_;
  QList<Entry> rows_;
};
