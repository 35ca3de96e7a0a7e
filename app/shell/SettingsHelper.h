#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

#include "CredentialStore.h"

// The program's key-value store: an ini file named after the executable, read and
// written through an in-memory cache. The sign-in tokens live in the credential store.
class SettingsHelper : public QObject {
  Q_OBJECT

 public:
  explicit SettingsHelper(QObject* parent = nullptr);
  ~SettingsHelper() override;

  // Opens "<executable base name>.ini" in the per-user data location as it is known
  // before the application object exists.
  void init(char* argv[]);
  // Opens the given ini file; the credential-store entries are named after `service`.
  void initWithPath(const QString& path, const QString& service);

  // Reads the credential store's entries now, once the application object exists: a read
  // waits for the store in a nested event loop, which later, in the middle of a window's
  // script, would run timers and deletions.
  void loadSecrets();

  Q_INVOKABLE void save(const QString& key, const QVariant& val);
  Q_INVOKABLE QVariant get(const QString& key, const QVariant& def = {});

  Q_INVOKABLE void saveDarkMode(int darkModel) { save(QStringLiteral("darkMode"), darkModel); }
  Q_INVOKABLE int getDarkMode() { return get(QStringLiteral("darkMode"), 0).toInt(); }
  Q_INVOKABLE void saveUseSystemAppBar(bool useSystemAppBar) {
    save(QStringLiteral("useSystemAppBar"), useSystemAppBar);
  }
  Q_INVOKABLE bool getUseSystemAppBar() { return get(QStringLiteral("useSystemAppBar"), false).toBool(); }
  Q_INVOKABLE void saveLanguage(const QString& language) { save(QStringLiteral("language"), language); }
  Q_INVOKABLE QString getLanguage() { return get(QStringLiteral("language"), QStringLiteral("zh")).toString(); }

  QString vornInstallationId();
  // Writes pending changes now and waits for the credential store's answers; the store is
  // never destroyed, so main calls this at exit.
  void sync();
  QString filePath() const;

 private:
  static bool isSecretKey(const QString& key);
  QVariant readSecret(const QString& key, const QVariant& def);
  void writeSecret(const QString& key, const QVariant& val);

  QHash<QString, QVariant> cache_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<CredentialStore> secrets_;
};
