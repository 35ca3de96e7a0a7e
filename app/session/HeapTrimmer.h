#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

// Hands the heap's free pages back to the system a while after devices
// stopped streaming. A stopped leg frees megabytes spread over the allocator's
// per-thread arenas, which glibc keeps (it trims only the top of its main
// heap), so scrolling a long grid would keep the high-water mark of all the
// legs that ever ran at once. At most one trim a delay, on a pool thread.
class HeapTrimmer : public QObject {
  Q_OBJECT

 public:
  explicit HeapTrimmer(int delayMs = 10000, QObject* parent = nullptr);

  // Something large was let go: a trim follows within the delay.
  void noteRelease();
  bool pending() const { return timer_.isActive(); }
  int trims() const { return trims_->load(); }

 private:
  void trim();

  QTimer timer_;
  // Shared with a trim still running when this object goes.
  std::shared_ptr<std::atomic<int>> trims_ = std::make_shared<std::atomic<int>>(0);
};
