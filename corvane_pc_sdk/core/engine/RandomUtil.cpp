/*
 * Draws random numbers from one engine, seeded once from the system's random device. Each draw
 * changes the engine's state, so the methods share it under mutex_.
 */
#include "core/engine/RandomUtil.h"

namespace corvane {

RandomUtil g_randomUtil;

namespace {
uint32_t drawSeed() {
  std::random_device device("/dev/urandom");
  return device();
}
}  // namespace

RandomUtil::RandomUtil() : seed_(drawSeed()), engine_(seed_) {}

int RandomUtil::nextInt(int min, int max) {
  // nextInt(9, 3) draws from 3 to 9, both ends included; the distribution requires min <= max.
  if (max < min) std::swap(min, max);
  std::uniform_int_distribution<int> distribution(min, max);
  std::lock_guard<std::mutex> lock(mutex_);
  return distribution(engine_);
}

// The caller must hold mutex_, so that both draws belong together.
double RandomUtil::nextDoubleLocked() {
  // 53 random bits from two draws: the full precision of a double in [0, 1).
  uint64_t high = engine_() >> 5;
  uint64_t low = engine_() >> 6;
  // Multiplying by 2^26 puts high above the 26 bits of low; dividing by 2^53 keeps the result
  // below 1.
  return (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) / 9007199254740992.0;
}

double RandomUtil::nextDouble() {
  std::lock_guard<std::mutex> lock(mutex_);
  return nextDoubleLocked();
}

double RandomUtil::nextDouble(double min, double max) { return min + (max - min) * nextDouble(); }

double RandomUtil::nextGaussian(double mean, double deviation) {
  std::normal_distribution<double> distribution(mean, deviation);
  std::lock_guard<std::mutex> lock(mutex_);
  return distribution(engine_);
}

bool RandomUtil::nextBool() {
  std::lock_guard<std::mutex> lock(mutex_);
  return (engine_() & 1u) != 0;
}

}  // namespace corvane
