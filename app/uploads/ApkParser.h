#pragma once

#include <QObject>
#include <QString>

// Package facts read from `aapt2 dump badging`.
struct ApkInfo {
  bool valid = false;
  QString packageName;
  QString versionName;
  QString versionCode;
  QString label;
  QString errorMessage;
};

// Runs the package tool on one file; blocks for up to 30 s, so only on a worker thread.
class ApkParser : public QObject {
  Q_OBJECT

 public:
  explicit ApkParser(QObject* parent = nullptr);

  // Beside the executable first; ORVO_AAPT2 names another tool, then the one on PATH.
  static QString findAaptPath();
  ApkInfo parse(const QString& filePath);
};
