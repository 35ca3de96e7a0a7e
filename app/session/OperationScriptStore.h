#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>

// Operation scripts, one JSON file each under the per-user data folder's
// "scripts": "s-" + the name's UTF-8 bytes in lower-case hex + ".json". Every
// change takes the script's lock file without waiting, so two instances never
// change one script at once; a save never replaces a script.
class OperationScriptStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)

 public:
  // Empty folder: the default under the application's data location.
  explicit OperationScriptStore(const QString& folder = QString(), QObject* parent = nullptr);

  // Newest first: maps of "name" and "recordedAt".
  QVariantList entries() const;
  Q_INVOKABLE QJsonObject load(const QString& name) const;
  Q_INVOKABLE bool save(const QString& name, const QJsonObject& script);
  Q_INVOKABLE bool saveSettings(const QString& name, const QJsonObject& settings);
  Q_INVOKABLE bool renameScript(const QString& name, const QString& newName);
  Q_INVOKABLE bool removeScript(const QString& name);

  Q_INVOKABLE static bool isValidScriptName(const QString& name);
  Q_INVOKABLE static bool isValidScript(const QJsonObject& script);
  Q_INVOKABLE static bool isValidRunSettings(const QJsonObject& settings);
  Q_INVOKABLE static QJsonObject defaultRunSettings();

  QString folder() const { return folder_; }
  QString filePath(const QString& name) const;
  static QString fileName(const QString& name);

 signals:
  void changed();

 private:
  bool write(const QString& path, const QJsonObject& document) const;

  QString folder_;
};
