#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include "ThreatGuardStatus.h"

// Process and file-lock evidence: which process holds a file, whether it is the instance that
// was confirmed and whether it may be ended. The decisions are plain rules; the facilities that
// read processes and locks exist only where the campaign runs and answer "unsupported_platform" here.
class ThreatGuardLocks {
 public:
  struct ProcessSnapshot {
    quint32 pid = 0;
    quint64 creationTime = 0;  // 0: unknown
    quint32 parentPid = 0;
    quint32 sessionId = 0;
    QString imageName;
  };
  struct ProcessIdentity {
    quint32 pid = 0;
    quint64 creationTime = 0;
    QString imagePath;
  };
  struct FileUser {
    ProcessIdentity identity;
    QString application;
    QString service;
    bool isProtected = false;
  };

  static constexpr int kMaxVerifiedProcesses = 256;

  static bool kernelOnlyEvidence(const ProcessSnapshot& snapshot, quint32 pid, quint32 secondPid, bool firstFlag,
                                 bool secondFlag);
  static QString systemWindowsDirectory() { return QString(); }
  static bool systemSurrogate(const ProcessIdentity& identity, const QString& windowsDirectory);
  static bool matchesVerifiedSystemProcess(const QJsonArray& verified, const ProcessSnapshot& snapshot,
                                           const QString& imageName, const QString& windowsDirectory);
  static bool verifiedSystemCoverage(const ThreatGuardStatus::Result& result, bool firstFlag, bool secondFlag,
                                     const QJsonArray& verified, const ProcessSnapshot& snapshot,
                                     const QString& imageName, const QString& windowsDirectory);
  static bool sameInstance(const ProcessIdentity& a, const ProcessIdentity& b);
  static QString holderDecision(const FileUser& holder, const ProcessIdentity& confirmed, quint32 ownPid);

  static ThreatGuardStatus::Result processSnapshot(quint32 pid, ProcessSnapshot& snapshot);
  static ThreatGuardStatus::Result processIdentity(quint32 pid, ProcessIdentity& identity);
  static ThreatGuardStatus::Result terminateConfirmed(const ProcessIdentity& identity);
  static ThreatGuardStatus::Result confirmsLoadedModule(const ProcessIdentity& identity, const QString& modulePath,
                                                        const QString& expectedSha256);
  static ThreatGuardStatus::Result fileUsers(const QString& path, QList<FileUser>& users, quint32& count);
};
