/*
 * Judges from given process data whether a process is a known system one, whether two records mean
 * the same instance, and what may be done about a process that holds a file. These rules work on
 * their arguments alone and treat a zero pid, zero creation time or empty path as missing
 * evidence, which fails the match. The remaining methods, which would have to ask the system,
 * reset their output and return "unsupported_platform".
 */
#include "ThreatGuardLocks.h"

#include <QJsonObject>

#include "ThreatGuardRules.h"

namespace {
using Result = ThreatGuardStatus::Result;

constexpr quint32 kSystemPid = 4;
constexpr quint32 kFirstUserPid = 5;

Result unsupported(const QString& message, const QString& path) {
  return Result::failure(QStringLiteral("unsupported_platform"), message, path, 0);
}
}  // namespace

// Every condition must hold, and the image name is compared with exact case. A creation time of 0
// is unknown and therefore proves nothing.
bool ThreatGuardLocks::kernelOnlyEvidence(const ProcessSnapshot& snapshot, quint32 pid, quint32 secondPid,
                                          bool firstFlag, bool secondFlag) {
  return pid == snapshot.pid && pid >= kFirstUserPid && snapshot.creationTime != 0 && firstFlag && secondFlag &&
         secondPid == kSystemPid && snapshot.parentPid == kSystemPid && snapshot.sessionId == 0 &&
         (snapshot.imageName == QLatin1String("Registry") || snapshot.imageName == QLatin1String("Memory Compression"));
}

bool ThreatGuardLocks::systemSurrogate(const ProcessIdentity& identity, const QString& windowsDirectory) {
  if (identity.pid == 0 || identity.creationTime == 0 || windowsDirectory.isEmpty()) return false;
  // Normalizing evens out slashes and case, so "C:\Windows\System32\DllHost.exe" matches for the
  // directory "C:\Windows". A file of the same name elsewhere does not.
  const QString image = ThreatGuardRules::normalizedPath(identity.imagePath);
  const QString root = ThreatGuardRules::normalizedPath(windowsDirectory);
  return image == ThreatGuardRules::normalizedPath(root + QStringLiteral("/System32/dllhost.exe")) ||
         image == ThreatGuardRules::normalizedPath(root + QStringLiteral("/SysWOW64/dllhost.exe"));
}

bool ThreatGuardLocks::matchesVerifiedSystemProcess(const QJsonArray& verified, const ProcessSnapshot& snapshot,
                                                    const QString& imageName, const QString& windowsDirectory) {
  // A list of more than 256 entries is refused as a whole, not cut short.
  if (snapshot.pid == 0 || snapshot.creationTime == 0 || verified.size() > kMaxVerifiedProcesses) return false;
  if (snapshot.imageName.compare(imageName, Qt::CaseInsensitive) != 0 ||
      snapshot.imageName.compare(QLatin1String("dllhost.exe"), Qt::CaseInsensitive) != 0)
    return false;
  for (const QJsonValue& value : verified) {
    const QJsonObject entry = value.toObject();
    const QJsonValue pid = entry.value(QStringLiteral("pid"));
    // A double holds every 32-bit pid exactly, so comparing for equality is sound.
    if (!pid.isDouble() || pid.toDouble() != double(snapshot.pid)) continue;
    // The time is carried as text because a JSON number read as a double loses digits above 2^53.
    const QString started = entry.value(QStringLiteral("started")).toString();
    bool ok = false;
    const quint64 time = started.toULongLong(&ok);
    // Written exactly as the number: no sign, no leading zero, no spaces.
    if (!ok || time != snapshot.creationTime || started != QString::number(time)) continue;
    // The snapshot has only an image name, so the full path comes from the verified entry whose
    // pid and start time matched.
    if (systemSurrogate({snapshot.pid, time, entry.value(QStringLiteral("path")).toString()}, windowsDirectory))
      return true;
  }
  return false;
}

// Accepts a coverage warning only when it concerns a verified system process; a set secondFlag
// rules that out from the start.
bool ThreatGuardLocks::verifiedSystemCoverage(const Result& result, bool firstFlag, bool secondFlag,
                                              const QJsonArray& verified, const ProcessSnapshot& snapshot,
                                              const QString& imageName, const QString& windowsDirectory) {
  return !secondFlag && ThreatGuardStatus::isProcessCoverageWarning(result, firstFlag, false) &&
         matchesVerifiedSystemProcess(verified, snapshot, imageName, windowsDirectory);
}

// A pid can be reused after a process ends, so creation time and path must agree too. Records with
// missing values do not match, not even with themselves.
bool ThreatGuardLocks::sameInstance(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.pid != 0 && a.pid == b.pid && a.creationTime != 0 && a.creationTime == b.creationTime &&
         !a.imagePath.isEmpty() && !b.imagePath.isEmpty() &&
         ThreatGuardRules::normalizedPath(a.imagePath) == ThreatGuardRules::normalizedPath(b.imagePath);
}

// The order of the checks sets the priority. The own process comes first, even if it is protected
// or confirmed, then protected ones, and only then is the confirmed identity compared. A confirmed
// pid of 0 means that none was given. With ownPid 900, a holder with pid 900 yields
// "self_restart_required" whatever else is known.
QString ThreatGuardLocks::holderDecision(const FileUser& holder, const ProcessIdentity& confirmed, quint32 ownPid) {
  if (holder.identity.pid == ownPid) return QStringLiteral("self_restart_required");
  if (holder.identity.pid < kFirstUserPid || holder.isProtected) return QStringLiteral("protected_process");
  if (confirmed.pid != 0)
    return sameInstance(confirmed, holder.identity) ? QStringLiteral("terminate_confirmed")
                                                    : QStringLiteral("identity_changed");
  return QStringLiteral("unconfirmed_holder");
}

Result ThreatGuardLocks::processSnapshot(quint32, ProcessSnapshot& snapshot) {
  // Reset, so a caller that overlooks the failure does not go on with data from an earlier call.
  snapshot = ProcessSnapshot();
  return unsupported(QStringLiteral("Process snapshots require Windows"), QString());
}

Result ThreatGuardLocks::processIdentity(quint32, ProcessIdentity& identity) {
  identity = ProcessIdentity();
  return unsupported(QStringLiteral("Process identities require Windows"), QString());
}

Result ThreatGuardLocks::terminateConfirmed(const ProcessIdentity& identity) {
  return unsupported(QStringLiteral("Process termination requires Windows"), identity.imagePath);
}

Result ThreatGuardLocks::confirmsLoadedModule(const ProcessIdentity&, const QString& modulePath, const QString&) {
  return unsupported(QStringLiteral("Module inspection requires Windows"), modulePath);
}

Result ThreatGuardLocks::fileUsers(const QString& path, QList<FileUser>& users, quint32& count) {
  users.clear();
  count = 0;
  return unsupported(QStringLiteral("File-user queries require Windows"), path);
}
