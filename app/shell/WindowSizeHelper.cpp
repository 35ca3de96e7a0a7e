/*
 * Keeps grouped settings in an ini file behind an in-memory cache. Reading and saving build the
 * same cache key, so once a value has passed through either method, later reads are answered from
 * memory without asking the file.
 */
#include "WindowSizeHelper.h"

#include <QDebug>
#include <QStandardPaths>

namespace {

QString defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/config.ini");
}

// Group "a" and key "x" give "a-x", the form both methods must share to find each other's entries.
QString cacheKey(const QString& group, const QString& key) { return group + QLatin1Char('-') + key; }

}  // namespace

WindowSizeHelper::WindowSizeHelper(const QString& path, QObject* parent)
    : QObject(parent), settings_(path.isEmpty() ? defaultPath() : path, QSettings::IniFormat) {
  qDebug() << "settings path" << settings_.fileName();
}

void WindowSizeHelper::save(const QString& group, const QString& key, const QVariant& val) {
  const QString ck = cacheKey(group, key);
  auto it = cache_.constFind(ck);
  // An unchanged value returns here, before the settings object is touched.
  if (it != cache_.constEnd() && it.value() == val) return;
  settings_.beginGroup(group);
  settings_.setValue(key, val);
  settings_.endGroup();
  cache_.insert(ck, val);
}

QVariant WindowSizeHelper::get(const QString& group, const QString& key, const QVariant& def) {
  const QString ck = cacheKey(group, key);
  auto it = cache_.constFind(ck);
  if (it != cache_.constEnd()) return it.value();
  settings_.beginGroup(group);
  const QVariant value = settings_.value(key, def);
  settings_.endGroup();
  cache_.insert(ck, value);
  return value;
}
