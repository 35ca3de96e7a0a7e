#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// A short history of copied texts, newest first, in "record.json". Pinned rows are
// never evicted to make room.
class ClipboardModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 10;
  enum Role { ContentRole = Qt::UserRole + 1, IsLockRole };

  struct Entry {
    QString content;
    bool isLock = false;
  };

  // An empty path means "record.json" in the per-user data folder.
  explicit ClipboardModel(const QString& path = QString(), QObject* parent = nullptr);
  ~ClipboardModel() override;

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

  QString path_;
  QList<Entry> rows_;
};
