/*
 * Holds the display state of one queued file and announces each real change to its listeners. The
 * setters compare first and stay silent when nothing changes, so repeated progress or status
 * reports cost no view updates. They check no order of states; that is up to the caller.
 */
#include "UploadItem.h"

#include <QFileInfo>

UploadItem::UploadItem(const QString& filePath, QObject* parent) : QObject(parent), filePath_(filePath) {
  const QFileInfo info(filePath);
  fileName_ = info.fileName();
  // Read once, here: a file that is missing at this moment keeps size 0, and later growth is not
  // noticed.
  fileSize_ = info.exists() ? info.size() : 0;
}

QString UploadItem::statusText() const {
  // There is no default case, so compilers can warn when a new Status value lacks a text.
  switch (status_) {
    case Waiting: return QStringLiteral("Waiting");
    case Hashing: return QStringLiteral("Calculating MD5...");
    case Checking: return QStringLiteral("Checking file...");
    case Uploading: return QStringLiteral("Uploading...");
    case Finishing: return QStringLiteral("Finalizing...");
    case Success: return QStringLiteral("Success");
    case FastUploaded: return QStringLiteral("Fast Uploaded");
    case Failed: return QStringLiteral("Failed");
    case Canceled: return QStringLiteral("Canceled");
  }
  return QStringLiteral("Unknown");
}

void UploadItem::setStatus(UploadItem::Status newStatus) {
  if (status_ == newStatus) return;
  status_ = newStatus;
  emit statusChanged();
}

void UploadItem::setProgress(int newProgress) {
  if (progress_ == newProgress) return;
  progress_ = newProgress;
  emit progressChanged();
}

void UploadItem::setErrorMessage(const QString& newErrorMessage) {
  if (errorMessage_ == newErrorMessage) return;
  errorMessage_ = newErrorMessage;
  emit errorMessageChanged();
}

void UploadItem::setApkInfo(const QString& packageName, const QString& versionName, const QString& versionCode) {
  // The signals wait until all three fields are stored, so a listener to one of them does not read
  // a mix of old and new values. One differing field is enough to send all three.
  bool changed = false;
  for (auto [field, value] : {std::pair{&packageName_, &packageName}, std::pair{&versionName_, &versionName},
                              std::pair{&versionCode_, &versionCode}}) {
    if (*field != *value) {
      *field = *value;
      changed = true;
    }
  }
  if (!changed) return;
  emit packageNameChanged();
  emit versionNameChanged();
  emit versionCodeChanged();
}
