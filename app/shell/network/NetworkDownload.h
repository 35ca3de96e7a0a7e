#pragma once

#include <QPointer>
#include <QRunnable>
#include <QString>

class NetworkCallable;
class NetworkParams;
class QObject;

// One download into a file, run on a pool thread with its own manager and
// event loop, resumable through a record in the cache folder.
class NetworkDownload : public QRunnable {
 public:
  NetworkDownload(NetworkParams* params, NetworkCallable* callable);
  void run() override;

 private:
  // Signals reach the callable on its own thread, and only while it exists.
  template <class F>
  void toCallable(F&& emitter);
  void finish();

  QPointer<NetworkParams> params_;
  QPointer<NetworkCallable> callable_;
  QPointer<QObject> target_;
  bool hasTarget_ = false;
};
