#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace corvane {

// The access-network kind a connect round reports: the program's setting
// (0 other, 1 Wi-Fi, 2 Ethernet, 3 cellular, 4 Bluetooth), refined when it is
// 0 or 1 by the operating system's reading (5, 6, 7 for Wi-Fi 4, 5, 6), which
// is asked at most once a second and used only when it is not 0.
class VornRoundAccessNetwork {
 public:
  using Reader = std::function<int()>;
  using SteadyMs = std::function<int64_t()>;

  VornRoundAccessNetwork(Reader reader, SteadyMs steadyMs);

  // The process's instance: readMacAccessNetwork on the steady clock.
  static VornRoundAccessNetwork& process();

  void set(int kind) { setting_ = kind; }
  int setting() const { return setting_.load(); }
  // Any thread.
  int forRound();

 private:
  static constexpr int64_t kReadAgainMs = 1000;

  const Reader reader_;
  const SteadyMs steadyMs_;
  std::atomic<int> setting_{0};
  std::mutex cacheMutex_;
  bool cached_ = false;
  int cachedKind_ = 0;
  int64_t cachedAtMs_ = 0;
};

}  // namespace corvane
