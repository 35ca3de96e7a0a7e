#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace corvane {

// MT19937 seeded once from the system's random device. Draws are serialised,
// since one instance serves every thread.
class RandomUtil {
 public:
  RandomUtil();

  int nextInt(int min, int max);
  double nextDouble();
  double nextDouble(double min, double max);
  double nextGaussian(double mean, double deviation);
  bool nextBool();

  uint32_t seed() const { return seed_; }

 private:
  double nextDoubleLocked();

  std::mutex mutex_;
  uint32_t seed_;
  std::mt19937 engine_;
};

// The instance behind utils::random and utils::randomInt.
extern RandomUtil g_randomUtil;

}  // namespace corvane
