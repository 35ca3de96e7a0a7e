#pragma once

#include <QJsonArray>
#include <QString>

// The program's small JSON list files: read whole, written whole and indented.
class JsonArrayFile {
 public:
  // A missing, unreadable or malformed file, or one that is not an array, gives false.
  static bool load(const QString& path, QJsonArray* out);
  // OwnerOnly files are readable and writable by the user alone (0600).
  enum Access { Default, OwnerOnly };
  // Replaces the file only once the new content is complete, so a crash never
  // leaves a half-written list behind.
  static bool save(const QString& path, const QJsonArray& array, Access access = Default);
};
