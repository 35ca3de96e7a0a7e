#pragma once

#include <QByteArray>
#include <QString>

// File operations of the outbox folder in their durable, owner-only form:
// writes go to a temporary file that is flushed, renamed into place and made
// durable by syncing the folder; reads never follow a symbolic link.
class OutboxFile {
 public:
  enum class ReadResult { Ok, Unreadable, TooLarge };

  // Creates the folder (and missing parents) and keeps it owner-only (0700).
  // Fails when the folder is a symbolic link or not a directory.
  static bool makeFolder(const QString& path);

  // Replaces path atomically with data, file mode 0600. Fails on a symbolic
  // link at path and on any short write, flush or rename failure.
  static bool writeAtomically(const QString& path, const QByteArray& data);

  // Reads a regular file of at most maxBytes, never through a symbolic link.
  static ReadResult read(const QString& path, qint64 maxBytes, QByteArray* data);

  // Unlinks path and syncs the folder so that the removal survives a crash.
  static bool remove(const QString& path);

  static bool isSymLink(const QString& path);

 private:
  static bool syncFolderOf(const QString& path);
};
