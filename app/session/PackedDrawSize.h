#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "corvane/VideoRenderSink.h"

// A draw size written on one thread and read on another, in one atomic word.
class PackedDrawSize {
 public:
  void store(corvane::VideoDrawSize size) {
    packed_.store(uint64_t(uint32_t(std::max(0, size.width))) << 32 | uint32_t(std::max(0, size.height)),
                  std::memory_order_relaxed);
  }
  void clear() { packed_.store(0, std::memory_order_relaxed); }
  corvane::VideoDrawSize load() const {
    const uint64_t packed = packed_.load(std::memory_order_relaxed);
    return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xffffffffu)};
  }

 private:
  std::atomic<uint64_t> packed_{0};
};
