/*
 * Declares the observable state of one upload for views that bind to its properties. File name and
 * size are fixed at construction, while status, progress, error text and package facts change
 * through the slots, each of which stores the value and then signals. The object does no work
 * itself and has no link back to its queue.
 */
#pragma once

#include <QObject>
#include <QString>

// One file on its way to the service; the upload manager is its only writer.
class UploadItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString fileName READ fileName CONSTANT)
  Q_PROPERTY(qint64 fileSize READ fileSize CONSTANT)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(QString packageName READ packageName NOTIFY packageNameChanged)
  Q_PROPERTY(QString versionName READ versionName NOTIFY versionNameChanged)
  Q_PROPERTY(QString versionCode READ versionCode NOTIFY versionCodeChanged)

 public:
  // Fixed underlying type: a value from outside the list is still a valid Status ("Unknown").
  enum Status : int { Waiting, Hashing, Checking, Uploading, Finishing, Success, FastUploaded, Failed, Canceled };
  // Makes the names known to the meta-object system, so QML can compare status with them instead
  // of with bare numbers.
  Q_ENUM(Status)

  explicit UploadItem(const QString& filePath, QObject* parent = nullptr);

  // Has no property, unlike the name: the full path is for the C++ side that opens the file.
  QString filePath() const { return filePath_; }
  QString fileName() const { return fileName_; }
  qint64 fileSize() const { return fileSize_; }
  Status status() const { return status_; }
  QString statusText() const;
  int progress() const { return progress_; }
  QString errorMessage() const { return errorMessage_; }
  QString packageName() const { return packageName_; }
  QString versionName() const { return versionName_; }
  QString versionCode() const { return versionCode_; }

 public slots:
  void setStatus(UploadItem::Status newStatus);
  void setProgress(int newProgress);
  void setErrorMessage(const QString& newErrorMessage);
  void setApkInfo(const QString& packageName, const QString& versionName, const QString& versionCode);

 signals:
  // Serves both status and statusText, since the text is derived from the status on each read.
  void statusChanged();
  void progressChanged();
  void errorMessageChanged();
  void packageNameChanged();
  void versionNameChanged();
  void versionCodeChanged();

 private:
  QString filePath_;
  // This and the size back CONSTANT properties without a change signal, so bindings would miss a
  // later change.
  QString fileName_;
  qint64 fileSize_ = 0;
  Status status_ = Waiting;
  int progress_ = 0;
  // Setting a new status does not clear this; a caller that restarts an item has to reset it.
  QString errorMessage_;
  // The package fields stay empty until setApkInfo is called.
  QString packageName_;
  QString versionName_;
  QString versionCode_;
};
