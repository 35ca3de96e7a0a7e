/*
 * Builds the outcome values that the removal code returns and turns them into report fields. A
 * step yields a Result through success, failure or systemError; reportFields then flattens that
 * Result, with the scan and attempt numbers, into one map whose str5 entry carries the details as
 * compact JSON. failureEntry makes the shortened records that fill a Result's failures list.
 * Nothing here keeps state between calls, so the functions can be called in any order.
 */
#include "ThreatGuardStatus.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include "ThreatGuardRules.h"

namespace {
// Both limits count QString characters, not bytes.
constexpr int kFailedPathLimit = 2048;
constexpr int kMessageLimit = 512;
}  // namespace

ThreatGuardStatus::Result ThreatGuardStatus::Result::success(const QString& status) {
  Result result;
  result.ok = true;
  result.status = status;
  return result;
}

// The failures list stays empty although failureCount is 1: a single failure is described by the
// Result's own fields, and a list is built only when several are merged.
ThreatGuardStatus::Result ThreatGuardStatus::Result::failure(const QString& code, const QString& message,
                                                             const QString& path, qint64 nativeCode) {
  Result result;
  result.status = QStringLiteral("failed");
  result.code = code;
  result.message = message;
  result.path = path;
  result.nativeCode = nativeCode;
  result.failureCount = 1;
  return result;
}

// Error 5 from "GetProcessTimes" gives code "win32_5", message "GetProcessTimes: 5" and nativeCode
// 5. isProcessCoverageWarning takes this format apart again, so the two must change together.
ThreatGuardStatus::Result ThreatGuardStatus::systemError(const QString& operation, const QString& path,
                                                         uint errorNumber) {
  return Result::failure(QStringLiteral("win32_%1").arg(errorNumber),
                         QStringLiteral("%1: %2").arg(operation).arg(errorNumber), path, errorNumber);
}

bool ThreatGuardStatus::isProcessCoverageWarning(const Result& result, bool firstFlag, bool secondFlag) {
  if (result.ok || firstFlag || secondFlag || result.nativeCode != 5 || result.code != QLatin1String("win32_5"))
    return false;
  // The operation is the text before the first colon, and it must match one of the names below in
  // full.
  const QString operation = result.message.section(QLatin1Char(':'), 0, 0);
  return operation == QLatin1String("OpenProcess(identity)") ||
         operation == QLatin1String("QueryFullProcessImageName") || operation == QLatin1String("GetProcessTimes");
}

QJsonObject ThreatGuardStatus::accessDiagnostics(const QString&) { return QJsonObject(); }

// Hashing the normal form gives one id to all spellings of a path that normalize alike.
QString ThreatGuardStatus::targetId(const QString& path) {
  return QString::fromLatin1(
      QCryptographicHash::hash(ThreatGuardRules::normalizedPath(path).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Remaining items outweigh errors: (2, 5) gives "residual", (0, 1) "unknown" and (0, 0) "clean".
QString ThreatGuardStatus::scanStatus(int remaining, int errors) {
  if (remaining > 0) return QStringLiteral("residual");
  return errors <= 0 ? QStringLiteral("clean") : QStringLiteral("unknown");
}

// Follow-up attempts 0, 1 and 2 wait 10, 30 and 60 seconds; from attempt 3 on, and outside a
// follow-up, the wait is five minutes.
int ThreatGuardStatus::followupDelayMs(bool isFollowup, int attempt) {
  if (!isFollowup || attempt >= 3) return 300000;
  if (attempt <= 0) return 10000;
  return attempt == 1 ? 30000 : 60000;
}

QVariantMap ThreatGuardStatus::reportFields(const QString& label, const QString& stage, const Result& result,
                                            const QString& third, int scan, const QString& target, int attempt,
                                            QJsonObject details) {
  // details is a copy, so the caller's object is unchanged, but a key it shares with these inserts
  // is overwritten.
  details.insert(QStringLiteral("schema"), 2);
  details.insert(QStringLiteral("scan"), scan);
  details.insert(QStringLiteral("attempt"), attempt);
  details.insert(QStringLiteral("target"), target);
  details.insert(QStringLiteral("ok"), result.ok);
  details.insert(QStringLiteral("status"), result.status);
  details.insert(QStringLiteral("failed_path"), result.path);
  details.insert(QStringLiteral("native_code"), result.nativeCode);
  details.insert(QStringLiteral("reboot_scheduled"), result.rebootScheduled);
  if (label == QLatin1String("delete") && !result.ok) {
    details.insert(QStringLiteral("failure_count"), result.failureCount);
    details.insert(QStringLiteral("failures"), result.failures);
    // Eight entries for 12 failures count as truncated; an empty list does not, because the fields
    // above already describe that failure.
    details.insert(QStringLiteral("failures_truncated"),
                   !result.failures.isEmpty() && result.failures.size() < result.failureCount);
  }
  return {{"label", label},
          {"str1", stage},
          {"str2", result.status},
          {"str3", third},
          {"str4", target.isEmpty() ? QString() : targetId(target)},
          {"str5", QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact))},
          {"errCode", result.code},
          {"errMsg", result.message}};
}

QJsonObject ThreatGuardStatus::failureEntry(const Result& result) {
  // Text exactly at its limit is kept whole and not flagged.
  const bool truncated = result.path.size() > kFailedPathLimit || result.message.size() > kMessageLimit;
  return {{"failed_path", result.path.left(kFailedPathLimit)},
          {"error_code", result.code},
          {"native_code", result.nativeCode},
          {"error_message", result.message.left(kMessageLimit)},
          {"text_truncated", truncated}};
}
