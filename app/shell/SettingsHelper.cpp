#include "SettingsHelper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

#include "CrashReporterBridge.h"

namespace {

constexpr int kInstallationLockWaitMs = 100;

// The keys whose values live in the credential store, not in the file.
const QLatin1String kSecretKeys[] = {QLatin1String("token"), QLatin1String("corvaneToken")};

// A variant read from the file takes the type of the caller's default when it converts.
QVariant convertToDefault(const QVariant& read, const QVariant& def) {
  if (!def.isValid() || !read.isValid() || read.metaType() == def.metaType()) return read;
  QVariant converted = read;
  if (!converted.convert(def.metaType())) return def;
  return converted;
}

}  // namespace

SettingsHelper::SettingsHelper(QObject* parent) : QObject(parent) {}

SettingsHelper::~SettingsHelper() = default;

void SettingsHelper::init(char* argv[]) {
  const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  initWithPath(folder + QLatin1Char('/') + program + QStringLiteral(".ini"), program);
}

void SettingsHelper::initWithPath(const QString& path, const QString& service) {
  settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  secrets_ = std::make_unique<CredentialStore>(service);
  cache_.clear();
  qDebug() << "settings path" << path;
}

void SettingsHelper::sync() {
  if (settings_) settings_->sync();
  if (secrets_) secrets_->finishPending();
}

QString SettingsHelper::filePath() const { return settings_ ? settings_->fileName() : QString(); }

void SettingsHelper::loadSecrets() {
  for (const QLatin1String key : kSecretKeys)
    if (!cache_.contains(key)) get(key, QString());
}

bool SettingsHelper::isSecretKey(const QString& key) {
  return std::find(std::begin(kSecretKeys), std::end(kSecretKeys), key) != std::end(kSecretKeys);
}

void SettingsHelper::save(const QString& key, const QVariant& val) {
  if (key == QLatin1String("token") && val.toString().isEmpty()) {
    if (auto* bridge = CrashReporterBridge::instance()) bridge->setUpload(QString(), QJsonObject());
  }
  auto it = cache_.constFind(key);
  if (it != cache_.constEnd() && it.value() == val) return;
  // Cached first: the credential store answers later, and reads meanwhile must see the new value.
  cache_.insert(key, val);
  if (isSecretKey(key)) {
    writeSecret(key, val);
  } else if (settings_) {
    settings_->setValue(key, val);
  }
}

QVariant SettingsHelper::get(const QString& key, const QVariant& def) {
  auto it = cache_.constFind(key);
  if (it != cache_.constEnd()) return it.value();
  QVariant result;
  if (isSecretKey(key)) {
    result = readSecret(key, def);
    // The store's read may run a nested event loop: a value saved meanwhile is
    // newer than what the store had when the read began.
    const auto saved = cache_.constFind(key);
    if (saved != cache_.constEnd()) return saved.value();
  } else {
    result = settings_ ? convertToDefault(settings_->value(key, def), def) : def;
  }
  cache_.insert(key, result);
  return result;
}

QVariant SettingsHelper::readSecret(const QString& key, const QVariant& def) {
  QString stored;
  const auto status = secrets_ ? secrets_->read(key, &stored) : CredentialStore::Status::Unavailable;
  if (status == CredentialStore::Status::Ok) return convertToDefault(stored, def);
  if (!settings_ || !settings_->contains(key)) return def;
  // A plain value left by an earlier version: use it and move it into the store.
  const QVariant legacy = settings_->value(key);
  if (status == CredentialStore::Status::NotFound && secrets_->write(key, legacy.toString())) {
    settings_->remove(key);
    settings_->sync();
  }
  return convertToDefault(legacy, def);
}

void SettingsHelper::writeSecret(const QString& key, const QVariant& val) {
  // A plain value of an earlier version is replaced either way, so signing out
  // never leaves the old token in the file.
  if (settings_ && settings_->contains(key)) settings_->remove(key);
  if (!secrets_) return;
  const QString text = val.toString();
  // Not waited for: a save is called from the middle of user code (a sign-out), which
  // must not run other events, timers or deletions before it goes on.
  const bool started = text.isEmpty() ? secrets_->removeLater(key) : secrets_->writeLater(key, text);
  if (started) return;
  if (text.isEmpty()) {
    qWarning() << "Credential store unavailable; could not remove" << key;
  } else {
    // Never fall back to the ini file: without the store the value lasts for this run only.
    qWarning() << "Credential store unavailable; not keeping" << key << "beyond this run";
  }
}

QString SettingsHelper::vornInstallationId() {
  if (!settings_) return QString();
  const QString path = settings_->fileName();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QString();
  QLockFile lock(path + QStringLiteral(".vorn-installation"));
  if (!lock.tryLock(kInstallationLockWaitMs)) return QString();

  const QString key = QStringLiteral("vorn/installationId");
  settings_->sync();
  const QUuid existing = QUuid::fromString(settings_->value(key).toString());
  if (!existing.isNull() && existing.version() == QUuid::Random && existing.variant() == QUuid::DCE) {
    return existing.toString(QUuid::WithoutBraces);
  }
  const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
  settings_->setValue(key, fresh);
  settings_->sync();
  if (settings_->status() != QSettings::NoError) return QString();
  return fresh;
}
