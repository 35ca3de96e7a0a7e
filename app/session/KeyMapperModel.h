#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

// One key mapping: a button (type 2) or the direction joystick (type 1), its
// centre as fractions of the video overlay and its size in pixels.
struct KeyMapEntry {
  QString key;
  double px = 0;
  double py = 0;
  int cx = 0;
  int cy = 0;
  int left = 0;
  int top = 0;
  int type = 0;
};

// The key mappings every phone window shares (root-context `keymapperModel`),
// kept in keymap.json: loaded at construction, written on saveConfig and once
// more at destruction.
class KeyMapperModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { KeyRole = Qt::UserRole + 1, PxRole, PyRole, CxRole, CyRole, LeftRole, TopRole, TypeRole };

  // Empty path: keymap.json under the application's data location.
  explicit KeyMapperModel(const QString& path = QString(), QObject* parent = nullptr);
  ~KeyMapperModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE QVariantMap get(int index) const;
  Q_INVOKABLE void addItem(int type, const QString& key);
  Q_INVOKABLE void deleteItem(const QString& key);
  Q_INVOKABLE void saveConfig() const;
  Q_INVOKABLE void loadConfig();

  QString path() const { return path_; }

 private:
  QString path_;
  QVector<KeyMapEntry> rows_;
};
