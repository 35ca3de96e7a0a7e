#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "ThreatGuardStatus.h"

// Side-effect-free rules shared by the threat scanner and the remover: path comparison,
// campaign indicators, what a command line would run, tool output and safe targets.
// The rules are written for Windows paths; every path is brought to one normal form first.
class ThreatGuardRules {
 public:
  static QString normalizedPath(const QString& path);
  static bool atOrBelow(const QString& path, const QString& root);

  static bool knownPackageHash(const QString& relativePath, const QString& sha256Hex);
  static bool packageHostInjection(const QString& path, const QString& sha256Hex);
  static QString fileSha256(const QString& path);

  static QStringList executionTargets(const QString& commandLine);
  static bool referencesPayload(const QString& commandLine, const QStringList& payloadRoots,
                                const QStringList& payloadFiles);
  static QList<QStringList> csvRecords(const QString& text);

  static bool hasReparseComponent(const QString& path);
  static bool safeRemovalTarget(const QString& target, const QString& applicationDirectory);
  static bool safeRemovalTree(const QString& target, const QString& applicationDirectory);

  // Payload directories confirmed for removal, remembered with their identity so that a
  // directory swapped for another in between is refused.
  class DirectoryCleanupRetries {
   public:
    bool remember(const QString& directory);
    bool contains(const QString& directory) const;
    void forget(const QString& directory);
    void prune();
    bool remove(const QString& directory, const QString& applicationDirectory);
    ThreatGuardStatus::Result removeDetailed(const QString& directory, const QString& applicationDirectory);

    // Canonical path, creation time and file identity; empty for a link or a non-directory.
    static QString identity(const QString& directory);

   private:
    // The normal form is lower case; the path as given is kept to find the folder again on a
    // case-sensitive file system.
    struct Remembered {
      QString path;
      QString identity;
    };
    QHash<QString, Remembered> identities;  // normal form -> folder
  };

  static QStringList confirmedPayloadDirectories(const QStringList& candidates,
                                                 const DirectoryCleanupRetries& retries);
  static QStringList payloadEntrypoints(const QStringList& directories);

 private:
  static QStringList executionTargetsAtDepth(const QString& commandLine, int depth);
};
