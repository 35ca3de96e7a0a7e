#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QVariant>

// Position and size of each phone window, one ini section per device code.
class WindowSizeHelper : public QObject {
  Q_OBJECT

 public:
  // An empty path means "config.ini" in the per-user application data folder.
  explicit WindowSizeHelper(const QString& path = QString(), QObject* parent = nullptr);

  Q_INVOKABLE void save(const QString& group, const QString& key, const QVariant& val);
  Q_INVOKABLE QVariant get(const QString& group, const QString& key, const QVariant& def = {});

 private:
  QHash<QString, QVariant> cache_;
  QSettings settings_;
};
