#pragma once

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <atomic>

// The caller's end of one request: its signals report the request's course;
// finish() always comes last. The client never deletes a callable.
class NetworkCallable : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Q_INVOKABLE void cancel();
  void resetCancelRequest() { cancelRequested_ = false; }
  bool isCancelRequested() const { return cancelRequested_; }

 signals:
  void start();
  void finish();
  void error(int status, QString errorString, QString result);
  void success(QString result);
  void cache(QString result);
  void uploadProgress(qlonglong sent, qlonglong total);
  void downloadProgress(qlonglong recv, qlonglong total);
  void cancelled();
  void cancelRequested();

 private:
  std::atomic<bool> cancelRequested_{false};  // read by download threads
};
