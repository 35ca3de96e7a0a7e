/*
 * Runs the aapt2 tool's "dump badging" command on a package file and picks the package name,
 * version and label out of its text output. parse finds the tool, waits for it and returns an
 * ApkInfo that is either valid or carries an errorMessage. It blocks the calling thread meanwhile.
 */
#include "ApkParser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
// Applies to starting and to finishing separately, so a call can wait for about a minute.
constexpr int kToolTimeoutMs = 30000;

#ifdef Q_OS_WIN
const QString kToolName = QStringLiteral("aapt2.exe");
#else
const QString kToolName = QStringLiteral("aapt2");
#endif

// The patterns capture up to the next single quote, so versionCode='42' yields 42. Without a match
// the returned string is empty, and matched tells that apart from an empty value.
QString firstCapture(const QString& text, const QString& pattern, bool* matched) {
  const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
  *matched = match.hasMatch();
  return match.captured(1);
}

ApkInfo failure(const QString& message) {
  ApkInfo info;
  info.errorMessage = message;
  qWarning().noquote() << message;
  return info;
}
}  // namespace

ApkParser::ApkParser(QObject* parent) : QObject(parent) {}

// A copy beside the program wins, then the environment variable, then the search path. If none is
// found, the path beside the program is returned so that parse can name it in its error.
QString ApkParser::findAaptPath() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kToolName);
  if (QFileInfo::exists(beside)) return beside;
  const QString named = qEnvironmentVariable("ORVO_AAPT2");
  if (!named.isEmpty()) return named;
  const QString onPath = QStandardPaths::findExecutable(kToolName);
  return onPath.isEmpty() ? beside : onPath;
}

ApkInfo ApkParser::parse(const QString& filePath) {
  const QString tool = findAaptPath();
  if (!QFileInfo::exists(tool)) return failure(QStringLiteral("aapt tool not found at: ") + tool);

  const QFileInfo input(filePath);
  QProcess process;
  // The file is passed by its bare name, so the tool has to run in the file's folder.
  process.setWorkingDirectory(input.absolutePath());
  // "./" keeps a name that starts with "-" from reading as an option.
  process.start(tool, {QStringLiteral("dump"), QStringLiteral("badging"), QStringLiteral("./") + input.fileName()});
  // A tool that never starts never finishes: the user sees the timeout text, the log says why.
  if (!process.waitForStarted(kToolTimeoutMs)) {
    qWarning().noquote() << "aapt could not be started:" << process.errorString();
    return failure(QStringLiteral("aapt process timed out for file: ") + filePath);
  }
  if (!process.waitForFinished(kToolTimeoutMs)) {
    process.kill();
    // Waits for the killed process to end, so that the QProcess is not destroyed while it is still
    // running.
    process.waitForFinished(-1);
    return failure(QStringLiteral("aapt process timed out for file: ") + filePath);
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return failure(QStringLiteral("aapt process failed to execute for file: ") + filePath +
                   QStringLiteral(". Error: ") + QString::fromUtf8(process.readAllStandardError()));

  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  ApkInfo info;
  bool hasName = false, hasCode = false, hasVersion = false, hasLabel = false;
  info.packageName = firstCapture(output, QStringLiteral("package: name='([^']*)'"), &hasName);
  info.versionCode = firstCapture(output, QStringLiteral("versionCode='([^']*)'"), &hasCode);
  info.versionName = firstCapture(output, QStringLiteral("versionName='([^']*)'"), &hasVersion);
  const QString label = firstCapture(output, QStringLiteral("application-label:'([^']*)'"), &hasLabel);
  // The label is optional: a package without one is still valid and its label stays empty.
  if (hasName && hasCode && hasVersion) {
    info.valid = true;
    if (hasLabel) info.label = label;
    return info;
  }
  const QString message =
      QStringLiteral("Failed to parse aapt output. It might not be a valid APK. File: ") + filePath;
  // The full tool output goes only to the log; the returned message leaves it out.
  qWarning().noquote() << message << "Output was:" << output;
  return ApkInfo{false, {}, {}, {}, {}, message};
}
