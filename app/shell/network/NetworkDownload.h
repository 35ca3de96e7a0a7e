#pragma once

#include <QPointer>
#include <QRunnable>

#include <atomic>
#include <memory>

#include "NetworkRequest.h"

class NetworkCallable;
class QObject;

// One download into a file, run on a pool thread with its own manager and event
// loop, resumable through a record in the cache folder. It reads only its copy of
// the request and the stop flag; everything it reports is posted to the callable's
// thread, and it never waits for that thread.
class NetworkDownload : public QRunnable {
 public:
  // Values of the stop flag: running, cancelled by the caller, aborted (bind target gone, quit).
  static constexpr int kRunning = 0;
  static constexpr int kCancelled = 1;
  static constexpr int kAborted = 2;

  // Made on the callable's thread; `watch` lives there and is deleted when the download ends.
  NetworkDownload(NetworkRequest request, NetworkCallable* callable, std::shared_ptr<std::atomic<int>> stop,
                  QObject* watch);
  void run() override;

 private:
  template <class F>
  void post(F&& emitter);
  void finish();

  const NetworkRequest request_;
  QPointer<NetworkCallable> callable_;  // copied here, dereferenced only on its own thread
  std::shared_ptr<std::atomic<int>> stop_;
  QObject* watch_;
};
