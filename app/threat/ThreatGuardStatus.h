/*
 * Declares the Result that each removal step hands back, together with the path checks, the
 * removal entry points and the helpers that turn a Result into report data. A caller tests ok
 * first, then reads status on success or code, message and path on failure.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The outcome of every inspection, removal and cleanup step, how it becomes a threat
// report, and the removal steps themselves, which refuse links, roots and the program's
// own folder and touch nothing outside their target.
class ThreatGuardStatus {
 public:
  // A default Result counts as a failure, since ok starts false, yet it has no code and a
  // failureCount of 0.
  struct Result {
    bool ok = false;
    QString status;
    QString code;
    QString message;
    QString path;
    // The system's error number, or 0 when a rule and not a system call refused the step.
    qint64 nativeCode = 0;
    bool rebootScheduled = false;
    // Counts every merged failure, so it can exceed the size of failures.
    int failureCount = 0;
    QJsonArray failures;  // at most kMaxFailureEntries

    static Result success(const QString& status);
    static Result failure(const QString& code, const QString& message, const QString& path, qint64 nativeCode);
  };

  // Absent and Present both come with an ok result; only Refused carries a failure, so presence
  // has to be read to tell the first two apart.
  struct PathInspection {
    enum Presence : int { Absent = 0, Present = 1, Refused = 2 };
    int presence = Absent;
    bool isDirectory = false;
    Result result;
  };

  static constexpr int kMaxFailureEntries = 8;

  static Result systemError(const QString& operation, const QString& path, uint errorNumber);
  static bool isProcessCoverageWarning(const Result& result, bool firstFlag, bool secondFlag);
  static QJsonObject accessDiagnostics(const QString& path);
  static QString targetId(const QString& path);
  static QString scanStatus(int remaining, int errors);
  static int followupDelayMs(bool isFollowup, int attempt);
  static QVariantMap reportFields(const QString& label, const QString& stage, const Result& result,
                                  const QString& third, int scan, const QString& target, int attempt,
                                  QJsonObject details);

  static PathInspection inspectPath(const QString& path);
  static Result listDirectory(const QString& directory, QStringList& entries);
  static Result validateRemoval(const QString& target, const QString& applicationDirectory, bool recursive);
  // A non-empty keepPath survives, along with the directories that lead to it.
  static Result removeFileOrTree(const QString& target, const QString& applicationDirectory,
                                 const QString& keepPath);
  static Result removeVerifiedFile(const QString& file, const QString& applicationDirectory,
                                   const QString& expectedSha256);
  static QJsonObject failureEntry(const Result& result);
};
