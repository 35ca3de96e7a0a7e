/*
 * Moves a JSON array between memory and a file in one piece: load parses the whole text before it
 * touches the caller's array, and save fills a temporary file that takes the target's place on
 * commit.
 */
#include "JsonArrayFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

bool JsonArrayFile::load(const QString& path, QJsonArray* out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  // On failure *out keeps what the caller put there.
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
  *out = doc.array();
  return true;
}

bool JsonArrayFile::save(const QString& path, const QJsonArray& array, Access access) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Set on the temporary file before any content is written; the rename keeps it.
  if (access == OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    return false;
  }
  file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
  // commit also fails when an earlier write did, so this one result covers both.
  return file.commit();
}
