#pragma once

#include <atomic>
#include <memory>

#include "logger/velk_logger.h"

namespace velksdk::test {

// Counts the lines it receives into a counter that outlives it.
class CountingLogger : public VelkLogger {
 public:
  explicit CountingLogger(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {}
  void t(const char*, const char*) override { ++*count_; }
  void d(const char*, const char*) override { ++*count_; }
  void i(const char*, const char*) override { ++*count_; }
  void w(const char*, const char*) override { ++*count_; }
  void e(const char*, const char*) override { ++*count_; }

 private:
  std::shared_ptr<std::atomic<int>> count_;
};

}  // namespace velksdk::test
